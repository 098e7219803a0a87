#!/usr/bin/env bash
# The nulls' calibration, run by hand (a few minutes of CPU a row on two cores):
# catalogues from gen_events without periodicity (Poisson, renewal with regular and bursty
# intervals, exponential, Omori-like and ETAS-like triggering) and with one (a
# cosine-modulated Poisson process, and a self-exciting catalogue whose background is
# modulated), each judged in windows that do not overlap by report_calibration's
# clustered or intervals mode, with the Poisson null beside it.
# Usage: null_calibration.sh BUILD_DIR WORK_DIR [CATALOGUES [N [W [P [EVENTS [FIRST_SEED [ROWS]]]]]]]
#        (defaults 20 999 200 30 4000 1 clustered: 20 catalogues of 4,000 events, seeds 1 to
#        20, 400 windows a row). ROWS is a comma-separated list of the row names below,
#        "clustered" (every clustered-null row, the default) or "intervals" (every
#        intervals-null row). The null tables of catalogue k use seed FIRST_SEED + k.
set -euo pipefail
Build=$(cd "$1" && pwd)
Work=$2
nCat=${3:-20}
N=${4:-999}
W=${5:-200}
P=${6:-30}
Events=${7:-4000}
First=${8:-1}
Rows=${9:-clustered}
mkdir -p "$Work" && cd "$Work"
Gen=$Build/gen_events
Cal=$Build/report_calibration

wanted() {  # NAME KIND: whether ROWS asks for the row
  case ",$Rows," in *",$1,"* | *",$2,"*) return 0 ;; esac
  return 1
}

run() {  # KIND NAME CALIBRATION_OPTIONS GEN_OPTIONS
  local Kind=$1 Name=$2 Opts=$3 GenOpts=$4
  wanted "$Name" "$Kind" || return 0
  local Files=()
  for s in $(seq "$First" $((First + nCat - 1))); do
    # shellcheck disable=SC2086
    "$Gen" --events "$Events" $GenOpts --seed "$s" --output "${Name}_$s.txt"
    Files+=("${Name}_$s.txt")
  done
  echo "== $Name ($Kind null): gen_events $GenOpts, seeds $First to $((First + nCat - 1))"
  # shellcheck disable=SC2086
  nice "$Cal" --$Kind $Opts --seed "$First" --simulations "$N" --window "$W" --periods "$P" "${Files[@]}" |
    tee "$Name.log" | grep -v "^${Name}_"
}

run clustered exponential "" "--depth 0 --branching 0.5 --tau 2"
run clustered exponential_strong "" "--depth 0 --branching 0.8 --tau 5"
run clustered omori "" "--depth 0 --branching 0.8 --delay omori --omori-c 0.01 --omori-p 1.1"
run clustered etas "--magnitudes" "--depth 0 --branching 0.8 --delay omori --magnitudes --productivity 0.8"
run clustered poisson "" "--depth 0"
run clustered modulated_poisson "--planted-period 40" "--depth 0.6 --period 40"
# Background rate 0.4: a period of 8 mean background intervals is 20 time units.
run clustered modulated_background "--planted-period 20" "--depth 0.8 --period 20 --branching 0.6 --tau 0.3"
run clustered renewal_regular "" "--renewal 3"
run clustered renewal_bursty "" "--renewal 0.5"
run intervals intervals_poisson "" "--depth 0"
run intervals intervals_regular "" "--renewal 3"
run intervals intervals_bursty "" "--renewal 0.5"
run intervals intervals_exponential "" "--depth 0 --branching 0.5 --tau 2"
