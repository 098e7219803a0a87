#!/usr/bin/env bash
# The option mode of tolvaran and merrowin: the same files as the dialogue's, byte for
# byte, in the folder given; nothing on standard output when it is no terminal; and each
# fault one line on stderr naming the cause and the file, status 1 for an input fault
# and 2 for a usage fault, within a second with standard input closed.
# Usage: option_mode_test.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -uo pipefail
Build=$(cd "$1" && pwd)
Source=$(cd "$2" && pwd)
Work=$3
rm -rf "$Work" && mkdir -p "$Work" && cd "$Work" || exit 1
. "$Source/tests/examples/lib.sh"
Tolvaran=$Build/tolvaran
Merrowin=$Build/merrowin

head -1200 "$Source/examples/sample_events.txt" >events.txt

# --- The same files as the dialogue's ------------------------------------------------------
mkdir dialogue
cp events.txt dialogue/
(cd dialogue && printf 'events.txt\n15\n300\n150\n' | "$Tolvaran" >/dev/null && echo 4 | "$Merrowin" >/dev/null)
rm dialogue/events.txt
"$Tolvaran" --events events.txt --periods 15 --window=300 --shift 150 --dir run/a >out.txt 2>err.txt <&-
check "tolvaran with options: status 0, stdout and stderr empty" test "$?" = 0 -a ! -s out.txt -a ! -s err.txt
"$Merrowin" --threshold 4 --dir run/a >out.txt 2>err.txt <&-
check "merrowin with options: status 0, stdout and stderr empty" test "$?" = 0 -a ! -s out.txt -a ! -s err.txt
check "grid, table, curves and skeleton are the dialogue's, byte for byte" diff -r dialogue run/a
check "the curves are all there" test "$(ls run/a/DeltaLogLik_for_each_Window | wc -l)" = 7
# From inside the run folder, with the event file given by an absolute path.
mkdir here && (cd here && "$Tolvaran" --events "$Work/events.txt" --periods 15 --window 300 --shift 150 <&- &&
  "$Merrowin" --threshold=4 <&-)
check "without --dir the files go to the current folder" diff -r dialogue here

# Infinity lets only non-finite maxima through; the sample has none.
"$Merrowin" --threshold Infinity --dir run/a <&-
check "--threshold Infinity: status 0 and an empty skeleton" test "$?" = 0 -a ! -s run/a/KTX_Skeleton.dat

# --- Faults ---------------------------------------------------------------------------------
printf '1\n3\n2\n' >decreasing.txt
mkdir empty-run
# STATUS | arguments | a pattern the one stderr line matches
while IFS='|' read -r Status Args Pattern; do
  # shellcheck disable=SC2086
  timeout 1 $Args >out.txt 2>err.txt <&-
  Got=$?
  check "$Args: status $Status, one stderr line /$Pattern/, stdout empty" \
    test "$Got" = "$Status" -a ! -s out.txt -a "$(wc -l <err.txt)" = 1 -a "$(grep -Ec -- "$Pattern" err.txt)" = 1
done <<EOF
1|$Tolvaran --events nosuch.txt --periods 30 --window 500 --shift 100|^tolvaran: nosuch.txt: .*cannot be opened: No such file
1|$Tolvaran --events decreasing.txt --periods 5 --window 2 --shift 1|^tolvaran: decreasing.txt: The sequence of time moments must be with non-decreasing values.$
1|$Tolvaran --events events.txt --periods 5 --window 1201 --shift 1|^tolvaran: events.txt: .*window of 1201 events is longer than the 1200
1|$Tolvaran --events run/a/KTX_out.grd --periods 5 --window 2 --shift 1 --dir run/a|^tolvaran: run/a/KTX_out.grd: .*output file
1|$Tolvaran --events events.txt --periods 5 --window 2 --shift 1 --dir events.txt/x|^tolvaran: events.txt/x: the folder cannot be made
1|$Merrowin --threshold 4 --dir empty-run|^merrowin: empty-run/StretchCoeff.dat: File "StretchCoeff.dat" is absent.$
1|$Merrowin --threshold 4 --dir nowhere|^merrowin: nowhere: the folder cannot be entered
2|$Tolvaran --events events.txt --periods 5 --window 1 --shift 1|^tolvaran: --window needs a whole number from 2 up, not "1"$
2|$Tolvaran --events events.txt --periods 1 --window 10 --shift 1|^tolvaran: --periods needs
2|$Tolvaran --events events.txt --periods 5 --window 10 --shift 11|^tolvaran: --shift needs a whole number from 1 to the window's 10
2|$Tolvaran --events events.txt --periods 5 --window 10x --shift 1|^tolvaran: --window needs
2|$Tolvaran --events events.txt --periods 5 --window 10|^tolvaran: option --shift is missing
2|$Tolvaran --events events.txt --periods 5 --window 10 --shift|^tolvaran: option --shift needs a value
2|$Tolvaran --event events.txt|^tolvaran: unknown option "--event"
2|$Merrowin --threshold -1|^merrowin: --threshold needs a number, 0 or more
2|$Merrowin --threshold NaN|^merrowin: --threshold needs
2|$Merrowin --dir run/a|^merrowin: option --threshold is missing
2|$Merrowin 4|^merrowin: unknown option "4"
EOF
check "no fault left a file behind" test ! -e empty-run/KTX_Skeleton.dat -a ! -e KTX_out.grd

# A mismatched pair in the run folder.
mkdir mismatch && cp run/a/KTX_out.grd mismatch/ && head -3 run/a/StretchCoeff.dat >mismatch/StretchCoeff.dat
timeout 1 "$Merrowin" --threshold 4 --dir mismatch >out.txt 2>err.txt <&-
check "a mismatched pair: status 1, one line naming both files" test "$?" = 1 -a "$(wc -l <err.txt)" = 1 \
  -a "$(grep -c 'mismatch/StretchCoeff.dat and mismatch/KTX_out.grd: Two input files' err.txt)" = 1

finish option_mode
