#!/usr/bin/env bash
# Outputs are replaced, never mixed: a hard link to an old output keeps the old contents,
# a symbolic link is written through to its target, runs in one folder take turns to
# replace their files (a lock on the folder), and merrowin does not pair the grid of one
# run with the stretch table of another. Waits are for a state the programs show (a line
# on stderr, a question), never for a time.
#
# usage: replaced_outputs.sh BUILD_DIR SCRATCH_DIR
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh" "$1" "$2"

# Two catalogues of 41 events with the same answers: 40 windows of 2 period nodes each,
# the same count of windows, other stretch coefficients.
ANSWERS='events.txt\n2\n2\n1\n'
EVENTS_A() { seq 41; }
EVENTS_B() { seq 0 2 80; }
WAITING="another run is replacing files in this folder; waiting until it has finished"

for run in A B; do
  NEW_DIR "reference-$run"
  "EVENTS_$run" > "$DIR/events.txt"
  RUN tolvaran "$ANSWERS"
  [ "$STATUS" -eq 0 ] || { echo "the reference run $run failed: $(cat "$DIR/.stderr")"; exit 1; }
done

# Whether the grid, the stretch table and a curve file in $DIR are those of run A or B:
# OUTPUTS_OF RUN
OUTPUTS_OF() {
  local ref="$WORK/reference-$1" f
  for f in KTX_out.grd StretchCoeff.dat DeltaLogLik_for_each_Window/0000000002.dat; do
    cmp -s "$ref/$f" "$DIR/$f" || return 1
  done
}
NO_TEMPORARIES() {
  [ -z "$(find "$DIR" -name '.*.??????')" ] || FAIL "temporary files stayed: $(find "$DIR" -name '.*.??????')"
}

BEGIN_CASE "tolvaran, a hard link to the old grid keeps the old grid"
NEW_DIR hard-link
EVENTS_A > "$DIR/events.txt"
printf 'an earlier grid\r\n' > "$DIR/KTX_out.grd"
ln "$DIR/KTX_out.grd" "$DIR/backup.grd"
RUN tolvaran "$ANSWERS"
[ "$STATUS" -eq 0 ] || FAIL "status $STATUS: $(cat "$DIR/.stderr")"
[ "$(cat "$DIR/backup.grd")" = $'an earlier grid\r' ] || FAIL "the hard link's old grid was overwritten"
OUTPUTS_OF A || FAIL "the outputs are not those of the run"
NO_TEMPORARIES

BEGIN_CASE "tolvaran, a grid that is a symbolic link is written through to its target"
NEW_DIR symbolic-link
EVENTS_A > "$DIR/events.txt"
mkdir "$DIR/kept"
printf 'an earlier grid\r\n' > "$DIR/kept/grid.dat"
ln -s kept/grid.dat "$DIR/KTX_out.grd"
RUN tolvaran "$ANSWERS"
[ "$STATUS" -eq 0 ] || FAIL "status $STATUS: $(cat "$DIR/.stderr")"
[ -L "$DIR/KTX_out.grd" ] || FAIL "KTX_out.grd is no longer a symbolic link"
EXPECT_SAME_FILE "$WORK/reference-A/KTX_out.grd" "$DIR/kept/grid.dat"
NO_TEMPORARIES

# The test holds the folder's lock: both runs finish their scans and wait, and nothing is
# replaced meanwhile. Once the lock is given back, one run replaces its files, then the
# other: the folder holds the files of one run, not a mix.
BEGIN_CASE "tolvaran, two runs in one folder take turns"
NEW_DIR two-runs
EVENTS_A > "$DIR/events_a.txt"
EVENTS_B > "$DIR/events_b.txt"
printf 'an earlier grid\r\n' > "$DIR/KTX_out.grd"
printf 'an earlier stretch table\r\n' > "$DIR/StretchCoeff.dat"
exec 8< "$DIR"
flock -x 8
pids=()
for run in a b; do
  # The runs must not hold the test's descriptor of the lock.
  (exec 8<&- && cd "$DIR" && printf 'events_%s.txt\n2\n2\n1\n' "$run" | "$BUILD/tolvaran" > ".stdout_$run" 2> ".stderr_$run") &
  pids+=($!)
  WAIT_WHILE_RUNNING "$!" "$DIR/.stderr_$run" "$WAITING" || FAIL "run $run did not wait for the folder"
done
[ "$(cat "$DIR/KTX_out.grd")" = $'an earlier grid\r' ] || FAIL "KTX_out.grd was replaced while the folder was locked"
[ "$(cat "$DIR/StretchCoeff.dat")" = $'an earlier stretch table\r' ] || FAIL "StretchCoeff.dat was replaced while the folder was locked"
exec 8<&-
for pid in "${pids[@]}"; do
  wait "$pid" || FAIL "a run ended with status $?"
done
OUTPUTS_OF A || OUTPUTS_OF B || FAIL "the outputs mix the two runs"
NO_TEMPORARIES

# merrowin reads the stretch table, then waits at its question; meanwhile another run
# replaces the pair. The grid it then finds belongs to another table than the one read.
BEGIN_CASE "merrowin, the pair replaced while it waits at its question"
NEW_DIR pair-replaced
EVENTS_A > "$DIR/events.txt"
RUN tolvaran "$ANSWERS"
EVENTS_B > "$DIR/events.txt"
mkfifo "$DIR/.answers"
(cd "$DIR" && exec "$BUILD/merrowin" < .answers > .stdout 2> .stderr) &
pid=$!
exec 9> "$DIR/.answers"
WAIT_WHILE_RUNNING "$pid" "$DIR/.stdout" "DeltaLogLik threshold= ?" || FAIL "merrowin did not ask for the threshold"
(exec 9>&- && cd "$DIR" && printf '%b' "$ANSWERS" | "$BUILD/tolvaran" > .stdout_b 2> .stderr_b) || FAIL "the second run failed"
printf '0\n\n' >&9
exec 9>&-
wait "$pid"
STATUS=$?
ENDS_WITH ' DeltaLogLik threshold= ?\r\n Two input files do not correspond each other!\r\n Press <Enter> to terminate...\r\nStop - Program terminated.\r\n' ||
  FAIL "the transcript does not end with the mismatch and the pause"
[ "$STATUS" -eq 1 ] || FAIL "exit status $STATUS, expected 1"

# A pair whose stretch table lists other window ends than the grid's columns was not
# written by one run: the skeleton is written as always, and stderr says so.
BEGIN_CASE "merrowin, a stretch table of other window ends than the grid's"
NEW_DIR other-window-ends
printf '100 250 250 0.4\n150 300 250 0.4\n200 350 250 0.4\n' > "$DIR/StretchCoeff.dat"
printf 'DSAA\n3 3\n100 300\n0 2\n0 1\n1 2 3\n5 6 7\n1 2 3\n' > "$DIR/KTX_out.grd"
RUN merrowin '0\n'
[ "$STATUS" -eq 0 ] || FAIL "status $STATUS"
[ "$(cat "$DIR/.stderr")" = 'merrowin: record 2 of "StretchCoeff.dat" is for the window ending at 150, but column 2 of "KTX_out.grd" ends at 200: the two files were not written by one run' ] ||
  FAIL "stderr: $(cat "$DIR/.stderr")"
[ "$(grep -c . "$DIR/KTX_Skeleton.dat")" -eq 3 ] || FAIL "KTX_Skeleton.dat should hold 3 lines"

FINISH
