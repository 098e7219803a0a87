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

# -q keeps mpirun's own notices off stderr; ranks that wait give the processor away, as
# more ranks than cores must; a run that hangs fails after a minute.
ranks() {  # R PROGRAM ARGS...
  local R=$1
  shift
  timeout 60 mpirun -q --oversubscribe --allow-run-as-root --mca mpi_yield_when_idle 1 -np "$R" "$@"
}
same_files() {  # DIR1 DIR2 FILE...: each file present in both and equal
  local a=$1 b=$2 f
  shift 2
  for f in "$@"; do cmp -s "$a/$f" "$b/$f" || { echo "     $f differs"; return 1; }; done
}

# --- tolvaran: the demo's answers ----------------------------------------------------------
cp "$Source/examples/sample_events.txt" "$Source/examples/tolvaran_answers.txt" .
mkdir one && cp sample_events.txt one/ &&
  (cd one && "$Build/tolvaran" <../tolvaran_answers.txt >console.txt 2>err.txt &&
    "$Build/merrowin" <"$Source/examples/merrowin_answers.txt" >/dev/null) ||
  { echo "FAIL the one-process run"; exit 1; }
for R in 3 2; do
  mkdir "ranks$R" && cp sample_events.txt "ranks$R/"
  (cd "ranks$R" && ranks "$R" "$Shared/tolvaran" <../tolvaran_answers.txt >console.txt 2>err.txt)
  check "tolvaran on $R ranks: status 0" test "$?" = 0
  check "tolvaran on $R ranks: grid, table, console and notes as one process's" \
    same_files one "ranks$R" KTX_out.grd StretchCoeff.dat console.txt err.txt
  check "tolvaran on $R ranks: every window's curve as one process's" \
    diff -r one/DeltaLogLik_for_each_Window "ranks$R/DeltaLogLik_for_each_Window"
done

# --- ktx-report: each null and option, one process against the ranks -------------------------
# name | ranks | options. The clustered null's 400 simulations are 2 catalogues, shared
# as 0, 1 and 1 among 3 ranks: rank 0 with no share of its own.
while IFS='|' read -r Name R Options; do
  [ -n "$Name" ] || continue
  for d in "$Name.one" "$Name.ranks"; do
    mkdir "$d" && cp -r one/KTX_out.grd one/StretchCoeff.dat one/KTX_pair.sum one/KTX_Skeleton.dat \
      one/DeltaLogLik_for_each_Window sample_events.txt "$d/"
  done
  # shellcheck disable=SC2086
  (cd "$Name.one" && "$Build/ktx-report" $Options </dev/null >summary.txt 2>notes.txt)
  # shellcheck disable=SC2086
  (cd "$Name.ranks" && ranks "$R" "$Shared/ktx-report" $Options </dev/null >summary.txt 2>notes.txt)
  check "ktx-report $Options on $R ranks: status 0" test "$?" = 0
  Files=(KTX_Report.csv KTX_Levels.csv summary.txt notes.txt)
  for f in KTX_Model.csv KTX_Period.csv; do [ -e "$Name.one/$f" ] && Files+=("$f"); done
  check "ktx-report $Options on $R ranks: ${Files[*]} as one process's" \
    same_files "$Name.one" "$Name.ranks" "${Files[@]}"
done <<'CASES'
poisson|3|--simulations 199
poisson-2|2|--events sample_events.txt --simulations 99 --period 300,1000
exact|3|--exact --simulations 19 --period 300 --events sample_events.txt
intervals|3|--events sample_events.txt --null intervals --simulations 5 --period 300
clustered|3|--events sample_events.txt --null clustered --simulations 400 --period 300
CASES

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
