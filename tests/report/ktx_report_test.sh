#!/usr/bin/env bash
# ktx-report on a real tolvaran and merrowin run of a small generated catalogue: its two
# tables (rows, columns, CR LF), the real periods against tolvaran's curve files to
# their six digits (from the curve files and, without them, from the stretch table),
# the same numbers on 1 and 2 threads, the skeleton column, the intervals null, and
# the faults it reports (one stderr line, status 1; bad options status 2).
# Usage: ktx_report_test.sh BIN_DIR SOURCE_DIR WORK_DIR
set -uo pipefail
Bin=$(cd "$1" && pwd)
Source=$(cd "$2" && pwd)
Work=$3
. "$Source/tests/examples/lib.sh"
Report=$Bin/ktx-report
rm -rf "$Work" && mkdir -p "$Work/run" && cd "$Work/run" || exit 1

# 600 events, windows of 80 shifted by 40: 14 windows, 10 period nodes.
"$Bin/gen_events" --events 600 --period 12 --depth 0.8 --seed 5 --output events.txt
printf 'events.txt\n10\n80\n40\n' | "$Bin/tolvaran" >tolvaran.log 2>&1
printf '2\n' | "$Bin/merrowin" >merrowin.log 2>&1
check "tolvaran and merrowin ran" test -s KTX_out.grd -a -s KTX_Skeleton.dat

"$Report" --simulations 39 --threads 1 >summary1.txt 2>err1.txt
check "ktx-report succeeds" test $? = 0
cp KTX_Report.csv report1.csv && cp KTX_Levels.csv levels1.csv
check "periods from the curve files when they are there" sh -c "! grep -q 'curve files' err1.txt"
"$Report" --simulations 39 --threads 1 --progress >summaryp.txt 2>errp.txt
check "--progress: the bar on stderr though it is a file; the tables as without it" sh -c \
  "grep -q '% done' errp.txt && ! grep -q '% done' err1.txt && cmp -s KTX_Report.csv report1.csv && cmp -s summaryp.txt summary1.txt"
check "the report has a header and 14 x 10 rows" test "$(wc -l <KTX_Report.csv)" = 141
check "every line of both tables ends in CR LF" \
  test "$(cat KTX_Report.csv KTX_Levels.csv | grep -vc $'\r$')" = 0
check "the report's header" test "$(head -n 1 KTX_Report.csv | tr -d '\r')" = \
  "window_end_event,window_end_time,window_length,log10_period,period,delta_loglik,p_cell,p_cell_bound,fap_window,fap_window_bound,skeleton,local_max,amplitude,amplitude_low,amplitude_high,peak_time"
check "the levels: header and one row per alpha" test "$(tr -d '\r' <KTX_Levels.csv | cut -d, -f1 | tr '\n' ' ')" = \
  "alpha 0.05 0.01 "
check "39 simulations cannot resolve alpha 0.01: the level is flagged as a bound, with an unknown s.e." \
  test "$(tr -d '\r' <KTX_Levels.csv | awk -F, '$1 == "0.01" { print $5, $6 }')" = "1 inf"
check "the 0.05 level is resolved" \
  test "$(tr -d '\r' <KTX_Levels.csv | awk -F, '$1 == "0.05" { print $3 $5 }')" = "00"
check "an unresolved probability is a bound, never 0" \
  test "$(tr -d '\r' <KTX_Report.csv | awk -F, 'NR > 1 && $9 + 0 == 0 { n++ } END { print n + 0 }')" = 0
check "the largest cell's fap_window is the bound 1/(N+1) = 0.025, flagged" \
  test "$(tr -d '\r' <KTX_Report.csv | sort -t, -k6 -g | tail -n 1 | cut -d, -f9,10)" = "0.025,1"
check "a flag is 1 exactly where the probability is the bound" \
  test "$(tr -d '\r' <KTX_Report.csv | awk -F, 'NR > 1 && (($10 == 1) != ($9 == 0.025) || ($8 == 1) != ($7 == 1 / 391)) { n++ } END { print n + 0 }')" = 0
# Every field of both tables reads as a number (numpy and pandas take the columns as floats).
all_numbers() {
  tr -d '\r' <"$1" | awk -F, 'NR > 1 { for (k = 1; k <= NF; k++) if ($k !~ /^(-?[0-9.]+([eE][-+]?[0-9]+)?|inf)$/) bad++ }
                                END { exit bad > 0 }'
}
check "without the event file the fits are empty, with a note" \
  test "$(tr -d '\r' <KTX_Report.csv | awk -F, 'NR > 1 && $13 $14 $15 $16 != ""' | wc -l)" = 0 -a \
  "$(grep -c "no event file" err1.txt)" = 1
cut -d, -f1-12 KTX_Report.csv >report12.csv
check "every field of KTX_Report.csv is a number but the fits" all_numbers report12.csv
check "one skeleton cell per KTX_Skeleton.dat line" \
  test "$(tr -d '\r' <KTX_Report.csv | awk -F, '$11 == 1' | wc -l)" = "$(grep -c . KTX_Skeleton.dat)"
check "the summary gives merrowin's threshold" grep -q "merrowin threshold" summary1.txt
check "the summary opens with the version" grep -q "^ktx-report [0-9][0-9.]*$" <(head -1 summary1.txt)

# The fits, from the event file, in a copy of the run (merrowin at threshold 0 replaces
# its skeleton there).
rm -rf ../fit && cp -r . ../fit && cd ../fit || exit 1
  "$Report" --simulations 39 --threads 1 --events events.txt >/dev/null 2>err_fit.txt
  check "with the event file, no note on the fits" sh -c "! grep -q 'no event file' err_fit.txt"
  check "the other columns do not change with the fits" \
    test "$(cut -d, -f1-12 KTX_Report.csv | md5sum)" = "$(cut -d, -f1-12 report1.csv | md5sum)"
  check "every field of KTX_Report.csv is a number, with the fits" all_numbers KTX_Report.csv
  check "amplitude_low <= amplitude <= amplitude_high, within 0 to 1" \
    test "$(tr -d '\r' <KTX_Report.csv | awk -F, 'NR > 1 && !(0 <= $14 && $14 <= $13 && $13 <= $15 && $15 <= 1) { n++ } END { print n + 0 }')" = 0
  # The planted period 12 (depth 0.8): where a window's largest cell lies near it (the 10
  # nodes are coarse), its interval holds 0.8 and its peak time lies within an eighth of
  # a period of a multiple of 12.
  check "the largest cells near the planted period find its depth and its peaks" test "$(tr -d '\r' <KTX_Report.csv | awk -F, '
    NR > 1 && (!($1 in best) || $6 > best[$1]) { best[$1] = $6; row[$1] = $0 }
    END { for (w in row) { split(row[w], f, ","); if (f[5] < 10.5 || f[5] > 13.5) continue
            n++; d = f[16] / 12 - int(f[16] / 12 + 0.5); if (d < 0) d = -d
            if (f[14] <= 0.8 && 0.8 <= f[15]) cover++; if (d <= 0.125) peak++ }
          print (n >= 5 && cover >= 0.75 * n && peak >= 0.75 * n) ? "yes" : cover " " peak " of " n }')" = yes
  printf '0\n' | "$Bin/merrowin" >/dev/null 2>&1
  # The same cells in the same order: window ends equal, log10 periods within merrowin's
  # six digits.
  tr -d '\r' <KTX_Report.csv | awk -F, 'NR > 1 && $12 == 1 { print $1, $4 }' >local_max.txt
  awk '{ print $1, $2 }' KTX_Skeleton.dat >skeleton.txt
  check "local_max marks exactly what merrowin lists at threshold 0" sh -c '
    test "$(wc -l <local_max.txt)" = "$(wc -l <skeleton.txt)" &&
    paste -d" " local_max.txt skeleton.txt | awk "\$1 != \$3 || (\$2 - \$4) ^ 2 > 1e-10 { bad++ } END { exit bad > 0 }"'
  check "every field of KTX_Levels.csv is a number" all_numbers KTX_Levels.csv
# A period chosen beforehand: the planted 12, and 1000, beyond every window's length.
"$Report" --simulations 39 --events events.txt --period 12,1000 >period_summary.txt 2>period_err.txt
check "--period: a row per window and period" test "$(wc -l <KTX_Period.csv)" = 29
check "--period: its header" test "$(head -n 1 KTX_Period.csv | tr -d '\r')" = \
  "window_end_event,window_end_time,period,delta_loglik,amplitude,amplitude_low,amplitude_high,peak_time,p,p_bound"
check "--period: the period exactly as given, 14 rows each" \
  test "$(tr -d '\r' <KTX_Period.csv | awk -F, 'NR > 1 { n[$3]++ } END { print n[12], n[1000] }')" = "14 14"
head -n 15 KTX_Period.csv >period12.csv
check "--period: every field of the planted period a number" all_numbers period12.csv
check "--period: the planted period reaches p <= 0.05 in most windows" \
  test "$(tr -d '\r' <period12.csv | awk -F, 'NR > 1 && $9 <= 0.05' | wc -l)" -ge 10
check "--period: out of range, empty fields and one note" \
  test "$(tr -d '\r' <KTX_Period.csv | awk -F, '$3 == 1000 && $4 $5 $6 $7 $8 $9 $10 == ""' | wc -l)" = 14 -a \
  "$(grep -c "period 1000 lies outside" period_err.txt)" = 1
check "--period: a summary line per period" test "$(grep -c '^Period ' period_summary.txt)" = 2
cd ../run || exit 1

# Periods to their six digits, as the curve file of each window writes them.
periods_agree() {
  local Bad
  Bad=$(tr -d '\r' <"$1" | awk -F, 'NR > 1 { printf "%010d %s\n", $1, $5 }' | awk '
    { f = "DeltaLogLik_for_each_Window/" $1 ".dat"; getline line < f; split(line, a, " ")
      if (sprintf("%.5e", a[1]) != sprintf("%.5e", $2)) bad++ }
    END { print bad + 0 }')
  test "$Bad" = 0
}
check "real periods equal the curve files' to six digits" periods_agree KTX_Report.csv

"$Report" --simulations 39 --threads 2 >summary2.txt 2>/dev/null
check "the same numbers on 2 threads" cmp -s KTX_Report.csv report1.csv
check "the same levels on 2 threads" cmp -s KTX_Levels.csv levels1.csv
"$Report" --simulations 39 --seed 2 >/dev/null 2>&1
check "another seed, other levels" sh -c "! cmp -s KTX_Levels.csv levels1.csv"

# Without the curve files the periods come from the stretch table, with a note.
mv DeltaLogLik_for_each_Window curves
"$Report" --simulations 19 >/dev/null 2>err3.txt
check "a note without the curve files" grep -q "not taken from the curve files" err3.txt
mv curves DeltaLogLik_for_each_Window
check "periods from the stretch table within its six digits" test "$(paste -d, KTX_Report.csv report1.csv |
  tr -d '\r' | awk -F, 'NR > 1 { d = $5 - $21; if (d < 0) d = -d; if (d > 2e-5 * $21) bad++ } END { print bad + 0 }')" = 0

# The intervals null: per-window levels, its cost stated first.
"$Report" --null intervals --events events.txt --simulations 9 --alpha 0.1 >/dev/null 2>err4.txt
check "the intervals null runs" test $? = 0
check "its cost stated on stderr" grep -q "event-passes" err4.txt
check "levels per window" test "$(tr -d '\r' <KTX_Levels.csv | head -n 1)" = \
  "window_end_event,alpha,cell_level,cell_level_bound,window_level,window_level_bound,window_level_stderr"
check "14 windows of levels" test "$(wc -l <KTX_Levels.csv)" = 15
head -n 300 events.txt >short.txt
"$Report" --null intervals --events short.txt --simulations 9 >/dev/null 2>err5.txt
check "a shorter event file is a fault (1)" test $? = 1
check "named in one line" test "$(wc -l <err5.txt)" = 1

# The clustered null: the fit in KTX_Model.csv, the conditional gain beside DeltaLogLik.
"$Report" --null clustered --events events.txt --simulations 99 --threads 1 >summary6.txt 2>err6.txt
check "the clustered null runs" test $? = 0
check "the report gains conditional_gain after delta_loglik, 14 x 10 rows" test \
  "$(head -n 1 KTX_Report.csv | tr -d '\r' | cut -d, -f6-8)/$(wc -l <KTX_Report.csv)" = "delta_loglik,conditional_gain,p_cell/141"
check "the conditional gains are numbers, none negative" \
  test "$(tr -d '\r' <KTX_Report.csv | awk -F, 'NR > 1 && !($7 >= 0) { n++ } END { print n + 0 }')" = 0
check "KTX_Model.csv: header, background rate and branching ratio with errors, CR LF" sh -c '
  test "$(head -n 1 KTX_Model.csv | tr -d "\r")" = "parameter,value,stderr,unit" &&
  grep -q "^branching_ratio,0\.[0-9]*,[0-9.e-]*," KTX_Model.csv && grep -q "^background_rate," KTX_Model.csv &&
  test "$(grep -vc "$(printf "\r")\$" KTX_Model.csv)" = 0'
check "the summary says which statistic the probabilities are for" grep -q "are for conditional_gain" summary6.txt
check "and gives the fit" grep -q "branching ratio" summary6.txt
cp KTX_Report.csv report6.csv
"$Report" --null clustered --events events.txt --simulations 99 --threads 2 >/dev/null 2>&1
check "the clustered null gives the same numbers on 2 threads" cmp -s KTX_Report.csv report6.csv
"$Report" --null clustered --events events.txt --simulations 39 --period 12 >/dev/null 2>err8.txt
check "--period under the clustered null: a probability for every window" \
  test "$(tr -d '\r' <KTX_Period.csv | awk -F, 'NR > 1 && $9 > 0 && $9 <= 1 && ($10 == 0 || $10 == 1)' | wc -l)" = 14
check "--period under the clustered null: the planted period reaches p <= 0.05 in most windows" \
  test "$(tr -d '\r' <KTX_Period.csv | awk -F, 'NR > 1 && $9 <= 0.05' | wc -l)" -ge 10
# Magnitudes: the second number of each line; a line without one, or one that is not a
# finite number, is a fault naming the line.
awk '{ printf "%s %.1f\n", $1, 2 + (NR * 7 % 13) / 5 }' events.txt >mags.txt
"$Report" --null clustered --events mags.txt --magnitudes --simulations 99 >summary7.txt 2>err7.txt
check "--magnitudes runs and fits alpha" sh -c 'grep -q "^alpha," KTX_Model.csv && grep -q "alpha" summary7.txt'
awk 'NR == 7 { print $1; next } { print }' mags.txt >nomag.txt
awk 'NR == 9 { print $1, "nan"; next } { print }' mags.txt >nanmag.txt
for Case in "nomag.txt|line 7 of|has no magnitude" "nanmag.txt|line 9 of|not a finite number"; do
  IFS='|' read -r File Line Phrase <<<"$Case"
  "$Report" --null clustered --events "$File" --magnitudes --simulations 9 >/dev/null 2>mag.err
  Status=$?
  check "$File: status 1, one line naming $Line" sh -c \
    "test $Status = 1 && test \$(wc -l <mag.err) = 1 && grep -q '$Line' mag.err && grep -q '$Phrase' mag.err"
done

# The clustering warning of the Poisson and intervals nulls: on a clustered catalogue,
# not on a Poisson one.
for Kind in clustered flat; do
  mkdir -p "../$Kind" && (
    cd "../$Kind" || exit 1
    if [ $Kind = clustered ]; then Opts="--branching 0.7 --tau 1"; else Opts=""; fi
    # shellcheck disable=SC2086
    "$Bin/gen_events" --events 2000 --depth 0 $Opts --seed 4 --output events.txt
    printf 'events.txt\n10\n200\n200\n' | "$Bin/tolvaran" >tolvaran.log 2>&1
    "$Report" --events events.txt --simulations 19 >poisson.txt 2>poisson.err
    "$Report" --null intervals --events events.txt --simulations 9 >intervals.txt 2>intervals.err
    "$Report" --null clustered --events events.txt --simulations 19 >clustered.txt 2>clustered.err
    tr -d '\r' <KTX_Report.csv | awk -F, 'NR > 1 { d = $6 - $7; if (d < 0) d = -d; if (d > m) m = d } END { print m + 0 }' >gain.diff
  )
done
check "a clustered catalogue: the Poisson null warns on stderr and in the summary, naming --null clustered" sh -c \
  'grep -q "branching ratio.*--null clustered" ../clustered/poisson.err && grep -q "^Warning:.*--null clustered" ../clustered/poisson.txt'
check "and so does the intervals null" sh -c \
  'grep -q "no renewal process.*--null clustered" ../clustered/intervals.err && grep -q "^Warning:" ../clustered/intervals.txt'
check "a Poisson catalogue draws no warning from either" sh -c \
  '! grep -q "null clustered" ../flat/poisson.err ../flat/intervals.err ../flat/poisson.txt ../flat/intervals.txt'

# A fit that shows no triggering (the Poisson catalogue's) is judged as a Poisson process:
# said on stderr and in the summary, and the conditional gain is then the scan's own.
check "a Poisson catalogue under the clustered null: no triggering shown, on stderr and in the summary" sh -c \
  'grep -q "shows no triggering" ../flat/clustered.err && grep -q "^Note:.*shows no triggering" ../flat/clustered.txt'
check "and its conditional gains are the scan's DeltaLogLik (within 0.002)" \
  awk '{ exit ($1 <= 0.002) ? 0 : 1 }' ../flat/gain.diff
check "a clustered catalogue keeps its triggering in the clustered null" sh -c \
  '! grep -q "no triggering" ../clustered/clustered.err ../clustered/clustered.txt'

# Faults: one stderr line each, status 1 for inputs and 2 for options.
fault() {  # EXPECTED_STATUS PHRASE ARGS...
  local Want=$1 Phrase=$2
  shift 2
  "$Report" "$@" >/dev/null 2>fault.err
  local Status=$?
  test "$Status" = "$Want" && test "$(wc -l <fault.err)" = 1 && grep -qF -- "$Phrase" fault.err
}
mkdir -p ../empty ../mismatch ../stale
cp KTX_out.grd ../mismatch/ && head -n 13 StretchCoeff.dat >../mismatch/StretchCoeff.dat
cp KTX_out.grd StretchCoeff.dat ../stale/ && printf '%10d%15s%15s\r\n' 120 1.00000 1.00000 >../stale/KTX_Skeleton.dat
check "a bad option: status 2" fault 2 "unknown option" --bogus
check "a bad alpha: status 2" fault 2 "--alpha needs" --alpha 1.5
check "--period without the event file: status 2" fault 2 "--period needs the event file" --period 12
check "a bad --period: status 2" fault 2 "--period needs" --period 12,-1 --events events.txt
check "no grid: status 1" fault 1 "cannot open the grid" --dir ../empty
check "grid and table of different runs: status 1" fault 1 "not of one run" --dir ../mismatch
"$Report" --dir ../stale --simulations 19 >/dev/null 2>stale.err
check "a skeleton of another run is left out, with a note" grep -q "KTX_Skeleton.dat is left out" stale.err
# A grid whose last window ends beyond 2^24 events, past the whole numbers a float holds:
# its window ends are read exactly, and the report labels the last one 16777317.
mkdir -p ../beyond_float && (
  cd ../beyond_float || exit 1
  printf 'DSAA\r\n%12d%12d\r\n%12d%12d\r\n%16s%16s\r\n%16s%16s\r\n' 3 3 101 16777317 \
    0.000000E+00 2.004321 1.000000 3.000000 >KTX_out.grd
  for v in 1.000000 3.000000 2.000000; do printf '%16s%16s%16s\r\n' $v $v $v >>KTX_out.grd; done
  for e in 101 8388709 16777317; do printf '%10d%15s%15s%15s\r\n' $e 100.000 100.000 1.01000; done >StretchCoeff.dat
)
"$Report" --dir ../beyond_float --simulations 9 >/dev/null 2>beyond.err
check "window ends beyond 2^24 events are read exactly" \
  test "$(tr -d '\r' <../beyond_float/KTX_Report.csv | tail -n 1 | cut -d, -f1)" = 16777317
check "--help says the exit statuses" sh -c "'$Report' --help | grep -q 'Exit status'"

finish ktx-report
