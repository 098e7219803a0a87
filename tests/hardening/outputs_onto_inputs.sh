#!/usr/bin/env bash
# An output never lands on an input of the same run: an output name that leads, by a
# symbolic or a hard link, to a file the program read is refused with one line and the
# abnormal end, and the input keeps every byte. The temporary files that killed runs
# leave (".NAME.XXXXXX" beside an output) go with the next run that replaces files in
# the folder; other files of like names stay.
#
# usage: outputs_onto_inputs.sh BUILD_DIR SCRATCH_DIR
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh" "$1" "$2"

SOURCE="$HERE/../e2e/tolvaran_typical/input/events.txt"
ANSWERS='events.txt\n20\n100\n50\n'

NEW_DIR reference
cp "$SOURCE" "$DIR/events.txt"
RUN tolvaran "$ANSWERS"
[ "$STATUS" -eq 0 ] || { echo "the reference run failed: $(cat "$DIR/.stderr")"; exit 1; }
RUN merrowin '0\n'
[ "$STATUS" -eq 0 ] || { echo "merrowin on the reference run failed: $(cat "$DIR/.stderr")"; exit 1; }
REFERENCE=$DIR

# A folder of the reference run with the output linked onto an input:
# CASE PROGRAM OUTPUT LINK INPUT [ARG...]  (LINK: -s a symbolic link, -h a hard one)
while read -r program output link input args; do
  BEGIN_CASE "$program: $output linked ($link) onto $input"
  NEW_DIR "$program-$output-$link"
  cp -r "$REFERENCE/." "$DIR/"
  rm -f "$DIR/$output"
  if [ "$link" = -s ]; then ln -s "$input" "$DIR/$output"; else ln "$DIR/$input" "$DIR/$output"; fi
  # shellcheck disable=SC2086
  if [ "$program" = merrowin ]; then RUN merrowin '0\n'; else RUN ktx-report "" --simulations 20 --threads 1 $args; fi
  EXPECT_ABNORMAL_END "output file \"[^\"]*$output\" leads to the input file \"[^\"]*$input\": it is not written"
  EXPECT_SAME_FILE "$REFERENCE/$input" "$DIR/$input"
done <<'CASES'
merrowin   KTX_Skeleton.dat -s StretchCoeff.dat
merrowin   KTX_Skeleton.dat -s KTX_out.grd
merrowin   KTX_Skeleton.dat -h KTX_out.grd
ktx-report KTX_Report.csv   -s KTX_out.grd
ktx-report KTX_Levels.csv   -s StretchCoeff.dat
ktx-report KTX_Report.csv   -h KTX_Skeleton.dat
ktx-report KTX_Levels.csv   -s DeltaLogLik_for_each_Window/0000000100.dat
ktx-report KTX_Report.csv   -s events.txt --events events.txt
CASES

BEGIN_CASE "stale temporaries go with the next run; other names stay"
for program in tolvaran merrowin ktx-report; do
  NEW_DIR "stale-$program"
  cp -r "$REFERENCE/." "$DIR/"
  STALE=(.KTX_out.grd.a1B2c3 .StretchCoeff.dat.zzzzzz .KTX_pair.sum.000000 .KTX_Skeleton.dat.Q9q9Q9
         .KTX_Report.csv.abcdef .KTX_Levels.csv.ABCDEF DeltaLogLik_for_each_Window/.0000000100.dat.x1y2z3)
  KEPT=(.KTX_out.grd.a1B2c .KTX_out.grd.a1B2c34 KTX_out.grd.a1B2c3 .notes.txt.a1B2c3 .KTX_out.grd.a-B2c3
        DeltaLogLik_for_each_Window/.100.dat.x1y2z3)
  for f in "${STALE[@]}" "${KEPT[@]}"; do echo "left" > "$DIR/$f"; done
  case $program in
    tolvaran) RUN tolvaran "$ANSWERS" ;;
    merrowin) RUN merrowin '0\n' ;;
    ktx-report) RUN ktx-report "" --simulations 20 --threads 1 ;;
  esac
  [ "$STATUS" -eq 0 ] || FAIL "$program: status $STATUS: $(cat "$DIR/.stderr")"
  for f in "${STALE[@]}"; do [ -e "$DIR/$f" ] && FAIL "$program left the stale temporary $f"; done
  for f in "${KEPT[@]}"; do [ -e "$DIR/$f" ] || FAIL "$program removed $f, no temporary of its own"; done
done

FINISH
