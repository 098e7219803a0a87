#!/usr/bin/env bash
# The grid and the stretch table prove themselves a pair: whatever state a run stopped
# at a chosen instant leaves (the stamp replaced first, the grid next, the table last;
# or, written in place, all three emptied and written in turn), merrowin and ktx-report
# read one run's pair or say that the two do not correspond, with status 1. A folder
# without a stamp is read as before; a pair copied elsewhere with its stamp still
# proves itself. ktx-report reads under the lock of the folder it is given.
#
# usage: pair_proof.sh BUILD_DIR SCRATCH_DIR
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh" "$1" "$2"

SOURCE="$HERE/../e2e/tolvaran_typical/input/events.txt"
ANSWERS='events.txt\n20\n100\n50\n'
MISMATCH="Two input files do not correspond each other!"
WAITING="another run is replacing files in this folder; waiting until it has finished"
REPORT_OPTIONS=(--simulations 40 --threads 1)

# Two runs of as many windows over other times: every file of one differs from the
# other's. Each reference folder keeps the run's pair, stamp, curves and skeleton.
for run in A B; do
  NEW_DIR "reference-$run"
  if [ "$run" = A ]; then cp "$SOURCE" "$DIR/events.txt"; else awk '{ print $1 + 0.001 * $1 * $1 }' "$SOURCE" > "$DIR/events.txt"; fi
  RUN tolvaran "$ANSWERS"
  [ "$STATUS" -eq 0 ] || { echo "the reference run $run failed: $(cat "$DIR/.stderr")"; exit 1; }
  [ -f "$DIR/KTX_pair.sum" ] || { echo "the reference run $run left no stamp"; exit 1; }
  RUN merrowin '0\n'
  [ "$STATUS" -eq 0 ] || { echo "merrowin on the reference run $run failed: $(cat "$DIR/.stderr")"; exit 1; }
  RUN ktx-report "" "${REPORT_OPTIONS[@]}"
  [ "$STATUS" -eq 0 ] || { echo "ktx-report on the reference run $run failed: $(cat "$DIR/.stderr")"; exit 1; }
done
cmp -s "$WORK/reference-A/KTX_out.grd" "$WORK/reference-B/KTX_out.grd" && { echo "the two runs have one grid"; exit 1; }

# PAIR_OF STAMP GRID TABLE: a folder holding the stamp ("-" none, "empty" an emptied
# one), grid and table of the runs named, with run A's curves.
PAIR_OF() {
  NEW_DIR "$CASE_DIR"
  case $1 in
    -) ;;
    empty) : > "$DIR/KTX_pair.sum" ;;
    *) cp "$WORK/reference-$1/KTX_pair.sum" "$DIR/" ;;
  esac
  cp "$WORK/reference-$2/KTX_out.grd" "$DIR/"
  cp "$WORK/reference-$3/StretchCoeff.dat" "$DIR/"
  cp -r "$WORK/reference-A/DeltaLogLik_for_each_Window" "$DIR/"
}

# EXPECT_READ RUN|mismatch: merrowin writes RUN's skeleton, or ends at the mismatch after
# the pause; ktx-report ends with status 0, or with status 1 and the mismatch as its one
# line.
EXPECT_READ() {
  RUN merrowin '0\n\n'
  if [ "$1" = mismatch ]; then
    EXPECT_PAUSE_AND_STOP
    EXPECT_LINE "$MISMATCH"
  else
    [ "$STATUS" -eq 0 ] || FAIL "merrowin: status $STATUS"
    EXPECT_SAME_FILE "$WORK/reference-$1/KTX_Skeleton.dat" "$DIR/KTX_Skeleton.dat"
  fi
  rm -f "$DIR/KTX_Skeleton.dat"
  RUN ktx-report "" --dir . "${REPORT_OPTIONS[@]}"
  if [ "$1" = mismatch ]; then
    [ "$STATUS" -eq 1 ] || FAIL "ktx-report: status $STATUS, expected 1"
    [ "$(cat "$DIR/.stderr")" = "ktx-report: $MISMATCH" ] || FAIL "ktx-report's stderr: $(cat "$DIR/.stderr")"
    [ -e "$DIR/KTX_Report.csv" ] && FAIL "ktx-report wrote a report of a mismatched pair"
  else
    [ "$STATUS" -eq 0 ] || FAIL "ktx-report: status $STATUS: $(cat "$DIR/.stderr")"
  fi
}

# The states a run of B over a folder of A leaves, stopped at each step, and others.
while read -r name stamp grid table expected; do
  BEGIN_CASE "stamp $stamp, grid $grid, table $table: $expected ($name)"
  CASE_DIR="state-$name"
  PAIR_OF "$stamp" "$grid" "$table"
  EXPECT_READ "$expected"
done <<'CASES'
one-run          A     A A A
stamp-renamed    B     A A mismatch
grid-renamed     B     B A mismatch
both-renamed     B     B B B
old-stamp-grid   A     B A mismatch
old-stamp-pair   A     B B mismatch
in-place-grid    empty B A mismatch
in-place-pair    empty B B mismatch
unstamped-pair   -     B B B
CASES

BEGIN_CASE "a pair copied elsewhere with its stamp still proves itself"
NEW_DIR copied
cp "$WORK/reference-B/KTX_out.grd" "$WORK/reference-B/StretchCoeff.dat" "$WORK/reference-B/KTX_pair.sum" "$DIR/"
cp -r "$WORK/reference-B/DeltaLogLik_for_each_Window" "$DIR/"
EXPECT_READ B

# A table whose bytes change in place, size and all, is no longer the stamp's.
BEGIN_CASE "a table changed in place"
CASE_DIR=changed-in-place
PAIR_OF A A A
sed -i '1s/1/2/' "$DIR/StretchCoeff.dat"
EXPECT_READ mismatch

# The test holds the lock of folder X as a run replacing its files would; ktx-report run
# elsewhere with --dir X waits for it before it reads a file, and reads the pair the
# "run" leaves.
BEGIN_CASE "ktx-report --dir X waits for a run in X"
CASE_DIR=dir-x
PAIR_OF A A A
mkdir "$WORK/elsewhere" 2> /dev/null
exec 8< "$DIR"
flock -x 8
(exec 8<&- && cd "$WORK/elsewhere" && exec "$BUILD/ktx-report" --dir "$DIR" "${REPORT_OPTIONS[@]}" > "$DIR/.stdout_r" 2> "$DIR/.stderr_r") &
pid=$!
WAIT_WHILE_RUNNING "$pid" "$DIR/.stderr_r" "$WAITING" || FAIL "ktx-report did not wait for the folder: $(cat "$DIR/.stderr_r")"
rm -r "$DIR/DeltaLogLik_for_each_Window"
cp -r "$WORK/reference-B/"{KTX_out.grd,StretchCoeff.dat,KTX_pair.sum,KTX_Skeleton.dat,DeltaLogLik_for_each_Window} "$DIR/"
exec 8<&-
wait "$pid"
STATUS=$?
[ "$STATUS" -eq 0 ] || FAIL "ktx-report: status $STATUS: $(cat "$DIR/.stderr_r")"
[ -e "$WORK/elsewhere/KTX_Report.csv" ] && FAIL "ktx-report wrote into its working folder, not X"
EXPECT_SAME_FILE "$WORK/reference-B/KTX_Report.csv" "$DIR/KTX_Report.csv"

FINISH
