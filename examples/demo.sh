#!/usr/bin/env bash
# The whole main job on the bundled sample, in one command:
#   installs what is missing (as root, with apt-get), builds tolvaran, merrowin and
#   ktx-report, runs them in a scratch folder (the first two with their answers), and
#   draws the two pictures: over window end and period, and in real units.
#
# Usage: examples/demo.sh [OPTIONS]
#   --output DIR            scratch folder (default: demo-output/ at the top of the tree)
#   --events FILE           event-time file (default: examples/sample_events.txt); it is
#                           copied into the scratch folder under its own name, which the
#                           first line of the tolvaran answers must give
#   --tolvaran-answers FILE answers to tolvaran's questions, one a line: file name, number
#                           of period values, window length, shift
#                           (default: examples/tolvaran_answers.txt)
#   --merrowin-answers FILE answer to merrowin's question, the threshold
#                           (default: examples/merrowin_answers.txt)
#   --simulations N         simulated windows of ktx-report's null (default: its own, 1999)
#   --build-dir DIR         build folder (default: build/ at the top of the tree)
#   --no-build              use the programs already built in the build folder
#   --no-install            install nothing; stop if gnuplot is missing
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Examples=$Root/examples
Out=$Root/demo-output
Events=$Examples/sample_events.txt
TolvaranAnswers=$Examples/tolvaran_answers.txt
MerrowinAnswers=$Examples/merrowin_answers.txt
Build=$Root/build
bBuild=1
bInstall=1
Simulations=

usage() { sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; }
fail() { echo "demo: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
  case "$1" in
    --output) Out=${2:?--output needs a folder}; shift 2 ;;
    --events) Events=${2:?--events needs a file}; shift 2 ;;
    --tolvaran-answers) TolvaranAnswers=${2:?--tolvaran-answers needs a file}; shift 2 ;;
    --merrowin-answers) MerrowinAnswers=${2:?--merrowin-answers needs a file}; shift 2 ;;
    --simulations) Simulations=${2:?--simulations needs a number}; shift 2 ;;
    --build-dir) Build=${2:?--build-dir needs a folder}; shift 2 ;;
    --no-build) bBuild=0; shift ;;
    --no-install) bInstall=0; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
for f in "$Events" "$TolvaranAnswers" "$MerrowinAnswers"; do
  [ -f "$f" ] && [ -r "$f" ] || fail "cannot read $f"
done
# The programs run in the scratch folder: take the inputs by absolute path.
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
Events=$(absolute "$Events")
TolvaranAnswers=$(absolute "$TolvaranAnswers")
MerrowinAnswers=$(absolute "$MerrowinAnswers")

# --- 1. What is missing ------------------------------------------------------------------
# The Debian packages the demo needs: gnuplot for the picture and, to build, the tool
# chain and GoogleTest (the build's configure step looks for it while the tests are on).
Packages=(gnuplot-nox)
if [ "$bBuild" = 1 ]; then Packages+=(cmake g++ make googletest libgtest-dev); fi
if [ "$bInstall" = 1 ]; then
  # Installs the missing ones when run as root; otherwise names them and fails.
  "$Root/tools/ensure_packages.sh" "${Packages[@]}" || fail "missing packages (see above)"
fi
command -v gnuplot >/dev/null 2>&1 || fail "gnuplot is not installed (Debian package: gnuplot-nox)"

Start=$SECONDS
mkdir -p "$Out"
Out=$(cd "$Out" && pwd)

# --- 2. Build ------------------------------------------------------------------------------
# Only the three programs: the demo needs nothing else, and a first build stays short.
if [ "$bBuild" = 1 ]; then
  echo "demo: building tolvaran, merrowin and ktx-report in $Build (log: $Out/build.log)"
  if ! { cmake -S "$Root" -B "$Build" && cmake --build "$Build" -j2 --target tolvaran merrowin ktx-report gen_events; } \
       >"$Out/build.log" 2>&1; then
    tail -n 30 "$Out/build.log" >&2
    fail "the build failed; see $Out/build.log"
  fi
fi
Build=$(cd "$Build" && pwd)
for p in tolvaran merrowin ktx-report gen_events; do
  [ -x "$Build/$p" ] || fail "$Build/$p is missing (build first, or drop --no-build)"
done

# --- 3. Run the programs in the scratch folder ---------------------------------------------
# Clear what an earlier run left: an output that a program did not rewrite this time
# must not pass for a new one.
cd "$Out"
rm -f KTX_out.grd StretchCoeff.dat KTX_Skeleton.dat KTX_Report.csv KTX_Levels.csv skeleton.png skeleton_real.png \
  tolvaran.log merrowin.log ktx-report.txt ktx-report.log
rm -rf DeltaLogLik_for_each_Window
copy_in() { [ "$1" -ef "$2" ] || cp "$1" "$2"; }
copy_in "$Events" "$(basename "$Events")"
copy_in "$TolvaranAnswers" tolvaran_answers.txt
copy_in "$MerrowinAnswers" merrowin_answers.txt

# A program that stops on an input fault ends with status 1 after its pause; success is
# also judged by the files it was to write, and its console shows why not.
run_program() {  # NAME ANSWERS OUTPUT...
  local Name=$1 Answers=$2 Status=0 Began=$SECONDS
  shift 2
  "$Build/$Name" <"$Answers" >"$Name.log" 2>&1 || Status=$?
  local bComplete=1
  grep -q 'Program terminated' "$Name.log" && bComplete=0
  for f in "$@"; do [ -e "$f" ] || bComplete=0; done
  if [ "$bComplete" = 0 ]; then
    echo "demo: $Name did not complete (exit status $Status); the end of its console:" >&2
    tr '\r' '\n' <"$Name.log" | tail -n 12 >&2
    exit 1
  fi
  [ "$Status" = 0 ] || fail "$Name ended with exit status $Status; see $Out/$Name.log"
  echo "demo: $Name done in $((SECONDS - Began)) s"
}
echo "demo: running tolvaran in $Out (answers: $(tr '\n' ' ' <tolvaran_answers.txt | tr -d '\r'))"
run_program tolvaran tolvaran_answers.txt KTX_out.grd StretchCoeff.dat DeltaLogLik_for_each_Window
echo "demo: running merrowin (threshold: $(head -n 1 merrowin_answers.txt | tr -d '\r'))"
run_program merrowin merrowin_answers.txt KTX_Skeleton.dat

# ktx-report takes options, not answers, and ends with a non-zero status on a fault.
Threshold=$(head -n 1 merrowin_answers.txt | tr -d '\r ')
# With the event file ktx-report also gives each cell's amplitude and peak time.
ReportArgs=(--events "$(basename "$Events")")
[ -n "$Simulations" ] && ReportArgs+=(--simulations "$Simulations")
echo "demo: running ktx-report ${ReportArgs[*]}"
Began=$SECONDS
"$Build/ktx-report" "${ReportArgs[@]}" >ktx-report.txt 2>ktx-report.log ||
  { cat ktx-report.log >&2; fail "ktx-report failed"; }
echo "demo: ktx-report done in $((SECONDS - Began)) s"

# --- 4. The pictures -------------------------------------------------------------------------
"$Examples/plot_skeleton.sh" --threshold "$Threshold" --data "$(basename "$Events")" --null poisson . skeleton.png \
  >/dev/null || fail "the plot failed"

nCurves=$(find DeltaLogLik_for_each_Window -name '*.dat' | wc -l)
nMaxima=$(grep -c . KTX_Skeleton.dat || true)
cat <<EOF

Demo finished in $((SECONDS - Start)) s. Outputs in $Out:
  KTX_out.grd                   DeltaLogLik grid over window end and log10 period (tolvaran)
  StretchCoeff.dat              window ends, real times and stretch coefficients (tolvaran)
  DeltaLogLik_for_each_Window/  one curve per window, periods in real time ($nCurves files, tolvaran)
  KTX_Skeleton.dat              local maxima over period with their real periods ($nMaxima lines, merrowin)
  KTX_Report.csv                every cell: real period, p_cell, fap_window, amplitude, peak time (ktx-report)
  KTX_Levels.csv                the cell and window levels of each alpha (ktx-report)
  ktx-report.txt                ktx-report's summary: levels, merrowin thresholds, skeleton lines that pass
  tolvaran.log, merrowin.log    the programs' console output
Picture: $Out/skeleton.png
Picture in real units: $Out/skeleton_real.png
EOF
echo
cat ktx-report.txt

# --- 5. A clustered catalogue beside the sample ------------------------------------------------
# Aftershock-like clustering without any periodicity (branching ratio 0.6, exponential
# delays): the Poisson null flags many of its windows, the clustered null about as many as
# alpha says. Windows of 200 events that do not overlap, 30 periods.
echo
echo "demo: a clustered catalogue without periodicity, in $Out/clustered"
rm -rf clustered && mkdir clustered && cd clustered
"$Build/gen_events" --events 4000 --depth 0 --branching 0.6 --tau 1 --seed 3 --output clustered.txt
printf 'clustered.txt\n30\n200\n200\n' >tolvaran_answers.txt
run_program tolvaran tolvaran_answers.txt KTX_out.grd StretchCoeff.dat
# The windows whose largest cell reaches fap_window <= 0.01.
flagged() {
  tr -d '\r' <KTX_Report.csv | awk -F, 'NR == 1 { for (k = 1; k <= NF; k++) C[$k] = k; next }
    $(C["fap_window"]) <= 0.01 { w[$1] = 1 } { all[$1] = 1 }
    END { n = 0; for (e in w) n++; m = 0; for (e in all) m++; print n " of " m }'
}
"$Build/ktx-report" --events clustered.txt --simulations "${Simulations:-199}" >poisson.txt 2>poisson.log ||
  { cat poisson.log >&2; fail "ktx-report (Poisson null) failed"; }
OnPoisson=$(flagged)
"$Build/ktx-report" --null clustered --events clustered.txt --simulations "${Simulations:-1999}" >ktx-report.txt 2>ktx-report.log ||
  { cat ktx-report.log >&2; fail "ktx-report (clustered null) failed"; }
OnClustered=$(flagged)
grep "^Warning" poisson.txt || true
grep -A2 "^Fit" ktx-report.txt || true
echo "Windows with a cell at fap_window <= 0.01: Poisson null $OnPoisson, clustered null $OnClustered."
cd ..
