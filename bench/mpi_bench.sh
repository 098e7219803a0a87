#!/usr/bin/env bash
# The MPI build's speed on this machine: each workload with one process of the plain
# build on all its cores, one rank on all cores (--bind-to none), and one rank per core
# with one thread each (mpirun's default binding: a rank per core). Prints, per run, the
# shortest wall time of the repeats and the processor time (user + system, all
# processes) of that run. A plain harness; run it by hand, it is no test.
# Usage: bench/mpi_bench.sh BUILD_DIR MPI_BUILD_DIR [REPEATS] [EVENTS] [PROGRAM]
#   REPEATS  runs of each (default 3); EVENTS  the larger catalogue's events (default 40000);
#   PROGRAM  tolvaran or ktx-report for that program's workloads alone (default: both)
set -euo pipefail
Build=$(cd "$1" && pwd)
Shared=$(cd "$2" && pwd)
Repeats=${3:-3}
nEvents=${4:-40000}
Only=${5:-}
Source=$(cd "$(dirname "$0")/.." && pwd)
Work=$(mktemp -d)
trap 'rm -rf "$Work"' EXIT
cd "$Work"
nCores=$(nproc)
Mpirun=(mpirun -q --allow-run-as-root)

cp "$Source/examples/sample_events.txt" .
"$Build/gen_events" --events "$nEvents" --period 300 --depth 0.3 --seed 5 --output large.txt
# The sample's run folder, for ktx-report.
mkdir sample && cp sample_events.txt sample/ &&
  (cd sample && "$Build/tolvaran" --events sample_events.txt --periods 40 --window 200 --shift 100 &&
    "$Build/merrowin" --threshold 8)

# time_best LABEL COMMAND...: the shortest wall time of the repeats, with its processor time.
time_best() {
  local Label=$1 Best="" Line
  shift
  for ((k = 0; k < Repeats; ++k)); do
    /usr/bin/time -o times.txt -f "%e %U %S" "$@" </dev/null >/dev/null 2>/dev/null
    Line=$(tail -1 times.txt)
    if [ -z "$Best" ] || awk -v a="${Line%% *}" -v b="${Best%% *}" 'BEGIN { exit !(a < b) }'; then Best=$Line; fi
  done
  read -r Wall User System <<<"$Best"
  printf '| %s | %.2f s | %.2f s |\n' "$Label" "$Wall" "$(awk -v u="$User" -v s="$System" 'BEGIN { print u + s }')"
}

run_three() {  # WORKLOAD PROGRAM ARGS...
  local What=$1 Program=$2
  shift 2
  time_best "$What, 1 process x $nCores threads (plain build)" "$Build/$Program" "$@"
  time_best "$What, 1 rank x $nCores threads" "${Mpirun[@]}" --bind-to none -n 1 "$Shared/$Program" "$@"
  time_best "$What, $nCores ranks x 1 thread" "${Mpirun[@]}" -n "$nCores" "$Shared/$Program" "$@"
}

echo "| run | wall | processor |"
echo "|---|---|---|"
if [ "$Only" != ktx-report ]; then
  run_three "tolvaran, sample (5,000 events, 40 periods, window 200, shift 100)" tolvaran \
    --events sample_events.txt --periods 40 --window 200 --shift 100 --dir out
  run_three "tolvaran, $nEvents events (50 periods, window 1,000, shift 100)" tolvaran \
    --events large.txt --periods 50 --window 1000 --shift 100 --dir out
fi
if [ "$Only" != tolvaran ]; then
  run_three "ktx-report, sample (1,999 simulations, --events)" ktx-report --dir sample --events sample/sample_events.txt
fi
