#!/usr/bin/env bash
# The clustered null's calibration, run by hand (about 10 minutes of CPU on two cores):
# catalogues from gen_events without periodicity (exponential, Omori-like and ETAS-like
# triggering, and Poisson) and with one (a cosine-modulated Poisson process, and a
# self-exciting catalogue whose background is modulated), each judged in windows that do
# not overlap by report_calibration's clustered mode.
# Usage: clustered_calibration.sh BUILD_DIR WORK_DIR [CATALOGUES [N [W [P [EVENTS]]]]]
#        (defaults 20 999 200 30 4000: 20 catalogues of 4,000 events, 400 windows a model)
set -euo pipefail
Build=$(cd "$1" && pwd)
Work=$2
nCat=${3:-20}
N=${4:-999}
W=${5:-200}
P=${6:-30}
Events=${7:-4000}
mkdir -p "$Work" && cd "$Work"
Gen=$Build/gen_events
Cal=$Build/report_calibration

run() {  # NAME CALIBRATION_OPTIONS -- GEN_OPTIONS
  local Name=$1 Opts=$2 GenOpts=$3
  local Files=()
  for s in $(seq 1 "$nCat"); do
    # shellcheck disable=SC2086
    "$Gen" --events "$Events" $GenOpts --seed "$s" --output "${Name}_$s.txt"
    Files+=("${Name}_$s.txt")
  done
  echo "== $Name: gen_events $GenOpts"
  # shellcheck disable=SC2086
  "$Cal" --clustered $Opts --simulations "$N" --window "$W" --periods "$P" "${Files[@]}" | tee "$Name.log" |
    grep -v "^${Name}_"
}

run exponential "" "--depth 0 --branching 0.5 --tau 2"
run exponential_strong "" "--depth 0 --branching 0.8 --tau 5"
run omori "" "--depth 0 --branching 0.8 --delay omori --omori-c 0.01 --omori-p 1.1"
run etas "--magnitudes" "--depth 0 --branching 0.8 --delay omori --magnitudes --productivity 0.8"
run poisson "" "--depth 0"
run modulated_poisson "--planted-period 40" "--depth 0.6 --period 40"
# Background rate 0.4: a period of 8 mean background intervals is 20 time units.
run modulated_background "--planted-period 20" "--depth 0.8 --period 20 --branching 0.6 --tau 0.3"
