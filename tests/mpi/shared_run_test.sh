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
# mpirun's status, stderr and stdout as a user sees them; then each rank's own status, from
# a run in which mpirun lets every rank end by itself (by default it ends the others once
# one has ended with a status other than 0, and on a loaded machine a rank may still be
# leaving MPI then).
cat >rank_status.sh <<'SH'
#!/bin/sh
"$@"
s=$?
echo "$s" >"status.$OMPI_COMM_WORLD_RANK"
exit "$s"
SH
chmod +x rank_status.sh
printf '3\n2\n1\n' >decreasing.txt
printf 'decreasing.txt\n\n' >decreasing_answers.txt
: >no_answers.txt
# name | status | stdin | program and arguments
while IFS='|' read -r Name Status Input Command; do
  [ -n "$Name" ] || continue
  mkdir "$Name.one" "$Name.ranks" "$Name.each" && cp decreasing.txt "$Name.one/" && cp decreasing.txt "$Name.ranks/" &&
    cp decreasing.txt "$Name.each/"
  # shellcheck disable=SC2086
  (cd "$Name.one" && "$Build"/$Command <"../$Input" >out.txt 2>err.txt; echo $? >status)
  # shellcheck disable=SC2086
  (cd "$Name.ranks" && ranks 3 "$Shared"/$Command <"../$Input" >out.txt 2>err.txt; echo $? >status)
  check "$Name on 3 ranks: status $Status, as one process's" \
    test "$(cat "$Name.one/status") $(cat "$Name.ranks/status")" = "$Status $Status"
  check "$Name on 3 ranks: its one line on stderr and stdout as one process's" \
    same_files "$Name.one" "$Name.ranks" out.txt err.txt
  # shellcheck disable=SC2086
  (cd "$Name.each" && ranks 3 --mca orte_abort_on_non_zero_status 0 ../rank_status.sh "$Shared"/$Command \
    <"../$Input" >/dev/null 2>&1)
  check "$Name on 3 ranks: every rank ends with status $Status" \
    test "$(cat "$Name".each/status.* | tr '\n' ' ')" = "$Status $Status $Status "
done <<'CASES'
tolvaran-dialogue-input-fault|1|decreasing_answers.txt|tolvaran
tolvaran-options-input-fault|1|no_answers.txt|tolvaran --events missing.txt --periods 5 --window 10 --shift 5
tolvaran-answers-run-out|2|no_answers.txt|tolvaran
ktx-report-input-fault|1|no_answers.txt|ktx-report --dir nowhere
ktx-report-usage-fault|2|no_answers.txt|ktx-report --simulations none
CASES

finish "shared-run"
