#!/usr/bin/env bash
# gen_events: the same seed gives the same bytes, the bundled sample is what its
# command writes, the catalogue carries the requested modulation, and bad options are
# refused.
# Usage: gen_events_test.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -uo pipefail
Gen=$(cd "$1" && pwd)/gen_events
Source=$(cd "$2" && pwd)
Work=$3
[ -x "$Gen" ] || { echo "FAIL no $Gen"; exit 1; }
rm -rf "$Work" && mkdir -p "$Work" && cd "$Work" || exit 1

. "$Source/tests/examples/lib.sh"

# --- Determinism --------------------------------------------------------------------------
"$Gen" --events 3000 --period 25,60 --depth 0.5 --drift 0.3 --rate 2 --seed 42 >a.txt
"$Gen" --events 3000 --period 25,60 --depth 0.5 --drift 0.3 --rate 2 --seed 42 --output b.txt
"$Gen" --events 3000 --period 25,60 --depth 0.5 --drift 0.3 --rate 2 --seed 43 >c.txt
check "the same seed gives the same bytes (standard output and --output alike)" cmp -s a.txt b.txt
check "another seed gives another catalogue" test "$(cmp -s a.txt c.txt; echo $?)" = 1
# The checked-in sample pins the bytes down across platforms and versions: a change of
# the generator that would shift it shows here.
"$Gen" --events 5000 --period 40,80 --depth 0.6 --seed 1 >sample.txt
check "examples/sample_events.txt is what its command writes" cmp -s sample.txt "$Source/examples/sample_events.txt"

# --- The catalogue ------------------------------------------------------------------------
# Every line one plain number, as many as asked, non-decreasing.
check "3000 lines, each a plain number, non-decreasing" awk '
  $0 !~ /^[0-9]+(\.[0-9]+)?$/ { exit 1 }
  NR > 1 && $1 + 0 < prev { exit 1 }
  { prev = $1 + 0 }
  END { exit NR == 3000 ? 0 : 1 }' a.txt
check "the mean rate is the one asked for (2 events per time unit)" awk '
  END { r = NR / $1; exit (r > 1.9 && r < 2.1) ? 0 : 1 }' a.txt

# Phase coherence R = |mean of exp(2 pi i t / P)| over a stretch of events: about
# depth / 2 at the period in force there, near 1/sqrt(n) at a period that is not.
coherence() {  # FILE FIRST LAST PERIOD -> R
  awk -v First="$2" -v Last="$3" -v P="$4" '
    NR >= First && NR <= Last { a = 6.283185307179586 * $1 / P; c += cos(a); s += sin(a); n++ }
    END { printf "%.4f\n", sqrt(c * c + s * s) / n }' "$1"
}
in_range() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit (v >= lo && v <= hi) ? 0 : 1 }'; }
"$Gen" --events 20000 --period 40,80 --depth 0.6 --seed 5 >two.txt
"$Gen" --events 20000 --period 40 --depth 0.6 --drift 1 --seed 5 >drift.txt
"$Gen" --events 20000 --period 40 --depth 0 --seed 5 >flat.txt
while read -r File First Last Period Lo Hi What; do
  R=$(coherence "$File" "$First" "$Last" "$Period")
  check "$What (R = $R)" in_range "$R" "$Lo" "$Hi"
done <<'EOF'
two.txt       1 10000 40 0.26 0.34 first half of 40,80 at period 40
two.txt   10001 20000 80 0.26 0.34 second half of 40,80 at period 80
two.txt   10001 20000 40 0.00 0.05 second half of 40,80 not at period 40
drift.txt     1   500 40 0.18 0.45 drift 1 starts at period 40
drift.txt 19501 20000 80 0.18 0.45 drift 1 ends at period 80
drift.txt 19501 20000 40 0.00 0.10 drift 1 has left period 40 by its end
flat.txt      1 20000 40 0.00 0.03 depth 0 carries no period
EOF

# --- Self-exciting catalogues ------------------------------------------------------------
"$Gen" --events 20000 --depth 0 --branching 0.5 --tau 2 --seed 8 >hawkes.txt
"$Gen" --events 20000 --depth 0 --branching 0.5 --tau 2 --seed 8 >hawkes2.txt
"$Gen" --events 5000 --depth 0 --branching 0.8 --delay omori --magnitudes --productivity 0.8 --seed 8 >etas.txt
check "a self-exciting catalogue is repeatable" cmp -s hawkes.txt hawkes2.txt
check "its mean rate stays the one asked for (1)" awk '
  END { r = NR / $1; exit (r > 0.93 && r < 1.07) ? 0 : 1 }' hawkes.txt
# Counts in bins of 20 time units: a Poisson process has variance / mean 1; branching
# 0.5 gives about 1 / (1 - 0.5)^2 = 4 for bins much longer than the delay.
dispersion() {
  awk '{ c[int($1 / 20)]++; if (int($1 / 20) > last) last = int($1 / 20) }
    END { for (b = 0; b < last; b++) { s += c[b]; q += c[b] * c[b] } m = s / last; printf "%.2f\n", (q / last - m * m) / m }' "$1"
}
D=$(dispersion hawkes.txt)
check "branching 0.5 clusters the counts (variance / mean $D, about 4)" in_range "$D" 2.5 5.5
D=$(dispersion flat.txt)
check "depth 0 and no branching: Poisson counts (variance / mean $D)" in_range "$D" 0.8 1.25
check "ETAS-like lines: a time and a magnitude of two decimals from 2, times non-decreasing" awk '
  NF != 2 || $1 !~ /^[0-9]+(\.[0-9]+)?$/ || $2 !~ /^[0-9]+\.[0-9][0-9]$/ || $2 + 0 < 2 { exit 1 }
  NR > 1 && $1 + 0 < prev { exit 1 }
  { prev = $1 + 0; m += $2 }
  END { m = m / NR - 2; exit (NR == 5000 && m > 0.40 && m < 0.47) ? 0 : 1 }' etas.txt

# --- Renewal catalogues ------------------------------------------------------------------
# Gamma intervals of shape K and mean 1 / rate: coefficient of variation 1 / sqrt(K), and
# no correlation between one interval and the next.
"$Gen" --events 20000 --renewal 3 --seed 4 >renewal.txt
"$Gen" --events 20000 --renewal 3 --seed 4 >renewal2.txt
check "a renewal catalogue is repeatable" cmp -s renewal.txt renewal2.txt
intervals() {  # FILE -> mean, coefficient of variation, lag-1 correlation of the intervals
  awk 'NR > 1 { d = $1 - prev; n++; s += d; q += d * d; if (n > 1) { x += last * d; y += last } last = d }
    { prev = $1 }
    END { m = s / n; v = q / n - m * m; printf "%.4f %.4f %.4f\n", m, sqrt(v) / m, (x / (n - 1) - m * y / (n - 1)) / v }' "$1"
}
while read -r Lo Hi Rate Args; do
  # shellcheck disable=SC2086
  "$Gen" --events 20000 $Args --rate "$Rate" --seed 4 >r.txt
  read -r Mean Cv Lag <<<"$(intervals r.txt)"
  check "$Args, rate $Rate: mean interval $Mean, variation $Cv in [$Lo, $Hi], lag-1 correlation $Lag" awk \
    -v m="$Mean" -v c="$Cv" -v l="$Lag" -v lo="$Lo" -v hi="$Hi" -v r="$Rate" \
    'BEGIN { exit (m * r > 0.96 && m * r < 1.04 && c >= lo && c <= hi && l > -0.03 && l < 0.03) ? 0 : 1 }'
done <<'EOF2'
0.55 0.60 1 --renewal 3
1.33 1.50 1 --renewal 0.5
0.96 1.04 1 --renewal 1
0.55 0.60 4 --renewal 3
EOF2

# --- Options ------------------------------------------------------------------------------
check "--help describes the options" bash -c "'$Gen' --help | grep -q -- '--drift'"
while read -r Args; do
  # shellcheck disable=SC2086
  "$Gen" $Args >out.txt 2>err.txt
  Status=$?
  check "refuses: $Args" test "$Status" = 2 -a ! -s out.txt -a -s err.txt
done <<'EOF'
--events 0
--events 12x
--depth 1.5
--period 40,0
--period 40,
--drift -1
--rate 0
--seed -3
--colour blue
--events
--branching 1
--branching -0.1
--delay power
--omori-p 1
--tau 0
--productivity -1
--renewal 0
--renewal 3 --depth 0.5
--renewal 3 --branching 0.5
--renewal 3 --magnitudes
EOF

finish gen_events
