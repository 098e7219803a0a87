#!/usr/bin/env bash
# What a researcher reads from ktx-report on a catalogue made as the bundled sample is
# (gen_events: 5,000 events, rate 1 + 0.6 cos(2 pi t / period), period 40 then 80;
# windows of 200 shifted by 100, 40 periods), without running merrowin first: the ridge
# at period 40, its amplitudes, intervals and peak times, local_max against merrowin at
# threshold 0, and the --period 40 test in both halves. Run by hand (a minute or two on
# two cores with the default 1999 simulations):
#   tests/tools/report_readings.sh BUILD_DIR [SEED] [SIMULATIONS]
set -euo pipefail
Bin=$(cd "$1" && pwd)
Seed=${2:-1}
Sims=${3:-1999}
Work=$(mktemp -d)
trap 'rm -rf "$Work"' EXIT
cd "$Work"
"$Bin/gen_events" --period 40,80 --seed "$Seed" --output events.txt
printf 'events.txt\n40\n200\n100\n' | "$Bin/tolvaran" >/dev/null 2>&1
"$Bin/ktx-report" --events events.txt --period 40 --simulations "$Sims" >summary.txt 2>notes.txt
echo "catalogue: gen_events --period 40,80 --seed $Seed; ktx-report --simulations $Sims --period 40"

# First half: windows ending at event 2,500 or before (period 40 throughout); second
# half: windows starting after event 2,500 (period 80 throughout).
tr -d '\r' <KTX_Report.csv | awk -F, '
  NR == 1 { next }
  $1 <= 2500 && (!($1 in best) || $6 > best[$1]) { best[$1] = $6; row[$1] = $0 }
  END {
    step = 10 ^ (log(200) / log(10) / 39)
    for (w in row) {
      split(row[w], f, ","); n++
      if (f[5] < 40 / step || f[5] > 40 * step) continue
      nRidge++; A[nRidge] = f[13]
      if (f[14] <= 0.6 && 0.6 <= f[15]) nCover++
      d = f[16] / 40 - int(f[16] / 40 + 0.5); if (d < 0) d = -d
      if (d <= 0.125) nPeak++
    }
    # Median amplitude of the ridge cells.
    for (i = 1; i <= nRidge; i++) for (j = i + 1; j <= nRidge; j++) if (A[j] < A[i]) { t = A[i]; A[i] = A[j]; A[j] = t }
    med = nRidge % 2 ? A[(nRidge + 1) / 2] : (A[nRidge / 2] + A[nRidge / 2 + 1]) / 2
    printf "ridge at 40 is the largest cell in %d of %d first-half windows (%.0f %%)\n", nRidge, n, 100 * nRidge / n
    printf "  median amplitude %.3f; interval covers 0.6 in %d (%.0f %%); peak_time within 5 of a multiple of 40 in %d (%.0f %%)\n",
           med, nCover, 100 * nCover / nRidge, nPeak, 100 * nPeak / nRidge
  }'

tr -d '\r' <KTX_Period.csv | awk -F, '
  NR == 1 { next }
  { first = $1 - 199 }
  $1 <= 2500 { n1++; if ($9 <= 0.01) k1++ }
  first > 2500 { n2++; if ($9 <= 0.01) k2++ }
  END { printf "--period 40: p <= 0.01 in %d of %d first-half windows (%.0f %%), in %d of %d period-80 windows (%.0f %%)\n",
               k1, n1, 100 * k1 / n1, k2, n2, 100 * k2 / n2 }'

printf '0\n' | "$Bin/merrowin" >/dev/null 2>&1
# The same cells in the same order: window ends equal, log10 periods within merrowin's
# six digits.
tr -d '\r' <KTX_Report.csv | awk -F, 'NR > 1 && $12 == 1 { print $1, $4 }' >local_max.txt
awk '{ print $1, $2 }' KTX_Skeleton.dat >skeleton.txt
if [ "$(wc -l <local_max.txt)" = "$(wc -l <skeleton.txt)" ] &&
   paste -d' ' local_max.txt skeleton.txt | awk '$1 != $3 || ($2 - $4) ^ 2 > 1e-10 { bad++ } END { exit bad > 0 }'; then
  echo "local_max marks exactly merrowin's $(wc -l <skeleton.txt) lines at threshold 0"
else
  echo "local_max DIFFERS from merrowin at threshold 0"
fi
