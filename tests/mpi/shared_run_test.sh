#!/usr/bin/env bash
# The MPI build under mpirun: tolvaran sharing its windows and ktx-report its simulations
# among 3 ranks (and 2) write what one process of the plain build writes, byte for byte:
# the grid, the stretch table, the curves and the console; ktx-report's tables, summary
# and notes, for every null, --exact and --period. A fault on rank 0 (an input fault, in
# the dialogue and with options; the answers running out) ends every rank with rank 0's
# status, its one line on stderr and nothing left waiting.
# Usage: shared_run_test.sh BUILD_DIR MPI_BUILD_DIR SOURCE_DIR WORK_DIR
set -uo pipefail
Build=$(cd "$1" && pwd)
Shared=$(cd "$2" && pwd)
Source=$(cd "$3" && pwd)
Work=$4
rm -rf "$Work" && mkdir -p "$Work" && cd "$Work" || exit 1
. "$Source/tests/examples/lib.sh"
. "$Source/tests/mpi/shared_run_lib.sh"

# -q keeps mpirun's own notices off stderr; ranks that wait give the processor away, as
# more ranks than cores must; a run that hangs fails after a minute.
ranks() {  # R PROGRAM ARGS...
  local R=$1
  shift
  timeout 60 mpirun -q --oversubscribe --allow-run-as-root --mca mpi_yield_when_idle 1 -np "$R" "$@"
}

# --- tolvaran: the demo's answers ----------------------------------------------------------
run_one_process
for R in 3 2; do compare_tolvaran ranks ranks "$R"; done

# --- ktx-report: each null and option, one process against the ranks -------------------------
compare_report_cases ranks ranks

# --- Faults on rank 0 ---------------------------------------------------------------------
# By default mpirun ends the other ranks once one has ended with a status other than 0 (and
# on a loaded machine a rank may still be leaving MPI then): the ranks' own statuses come
# from a run in which it lets every rank end by itself.
compare_fault_cases ranks ranks OMPI_COMM_WORLD_RANK --mca orte_abort_on_non_zero_status 0

finish "shared-run"
