#!/usr/bin/env bash
# Hostile input files end cleanly: binary garbage, a NUL byte, bytes that are not UTF-8,
# and a directory or a named pipe where a file is wanted, for every input of both
# programs; a name answer with a NUL byte; scan storage beyond the machine's memory.
#
# usage: hostile_inputs.sh BUILD_DIR SCRATCH_DIR
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh" "$1" "$2"

# ---- tolvaran: the event-time file --------------------------------------------------

# The content of the event file by case: what reads as a time ends at the first line
# that is not a number, whatever bytes it holds.
EVENTS_garbage() { cat "$HERE/inputs/garbage.bin"; }
# A NUL ends no field early: "3<NUL>" is no number, so the data end before it.
EVENTS_nul() { printf '1\n2\n3\0\n0\n'; }
EVENTS_not_utf8() { printf '1\n2\n\xff\xfe3\n0\n'; }
EVENTS_nul_only() { printf '\0\0\0\n'; }

for kind in garbage nul not_utf8 nul_only; do
  BEGIN_CASE "tolvaran, event file: $kind"
  NEW_DIR "events-$kind"
  "EVENTS_$kind" > "$DIR/events.txt"
  RUN tolvaran 'events.txt\n\n'
  # Where the data end is a note of its own on stderr; the checks below take the rest.
  grep -q '^tolvaran: the event times end at line ' "$DIR/.stderr" || FAIL "no note where the event times end"
  sed -i '/^tolvaran: the event times end at line /d' "$DIR/.stderr"
  case $kind in
    garbage|nul_only)
      EXPECT_LINE "Number of time moments=           0"
      EXPECT_PAUSE_AND_STOP ;;
    *)
      # Two times, then the first question, then the end of the answers.
      EXPECT_LINE "Number of time moments=           2"
      EXPECT_LAST_LINES "What is the number of period values = ?"
      EXPECT_ABNORMAL_END "end of standard input" ;;
  esac
done

# A file saved as UTF-16 holds no number this program reads; the console says as much as
# for any file without numbers, and stderr says why.
BEGIN_CASE "tolvaran, event file: UTF-16"
NEW_DIR events-utf16
printf '\xff\xfe1\0\n\0002\0\n\0' > "$DIR/events.txt"
RUN tolvaran 'events.txt\n\n'
EXPECT_LINE "Number of time moments=           0"
ENDS_WITH ' Press <Enter> to terminate...\r\nStop - Program terminated.\r\n' || FAIL "no pause at the end"
[ "$STATUS" -eq 1 ] || FAIL "exit status $STATUS, expected 1"
grep -Fxq 'tolvaran: the input file "events.txt" looks like UTF-16 text, whose numbers do not read: save it as plain text' \
  "$DIR/.stderr" || FAIL "stderr does not say the file looks like UTF-16: $(cat "$DIR/.stderr")"

# Where the event data end before the file does, stderr says where, why and what is left
# unread; stdout stays as it was. A UTF-8 byte-order mark is no such end.
# EVENT_END_CASE NAME CONTENT COUNT NOTE (an empty NOTE: no line on stderr)
EVENT_END_CASE() {
  BEGIN_CASE "tolvaran, event file: $1"
  NEW_DIR "events-end-$1"
  printf "$2" > "$DIR/events.txt"
  RUN tolvaran 'events.txt\n\n'
  EXPECT_LINE "Number of time moments=$(printf '%12d' "$3")"
  local stderr
  stderr=$(grep -v 'end of standard input' "$DIR/.stderr")
  [ "$stderr" = "$4" ] || FAIL "stderr: $stderr"
}
EVENT_END_CASE comment '1\n2\n# a comment\n3\n\n4\n' 2 \
  'tolvaran: the event times end at line 3 of "events.txt": "# a comment" is a word, not a number; 2 non-blank lines after it are not read'
EVENT_END_CASE heading 'time\n1\n2\n' 0 \
  'tolvaran: the event times end at line 1 of "events.txt": "time" is a heading, not a number; 2 non-blank lines after it are not read'
EVENT_END_CASE iso-dates '2024-01-05 10:00\n2024-01-06 11:00\n' 0 \
  'tolvaran: the event times end at line 1 of "events.txt": "2024-01-05 10:00" is a heading, not a number; 1 non-blank line after it is not read'
EVENT_END_CASE beyond-float '1\n1e39\n3\n' 1 \
  'tolvaran: the event times end at line 2 of "events.txt": "1e39" is a number beyond the range of a float; 1 non-blank line after it is not read'
EVENT_END_CASE below-float '1\n2\n1e-50\n' 2 \
  'tolvaran: the event times end at line 3 of "events.txt": "1e-50" is a number beyond the range of a float; 0 non-blank lines after it are not read'
EVENT_END_CASE long-line "1\n$(printf 'x%.0s' $(seq 60))\n" 1 \
  "tolvaran: the event times end at line 2 of \"events.txt\": \"$(printf 'x%.0s' $(seq 40))...\" is a word, not a number; 0 non-blank lines after it are not read"
EVENT_END_CASE byte-order-mark '\xef\xbb\xbf1\n2\n' 2 ''
# Bytes that are no UTF-8 text are shown escaped, and a UTF-16 file's lines count once
# each, whether they end with LF or CR LF.
EVENT_END_CASE latin-1 'h\xe9ure \xff\xfe\n1\n' 0 \
  'tolvaran: the event times end at line 1 of "events.txt": "h\xE9ure \xFF\xFE" is a heading, not a number; 1 non-blank line after it is not read'
EVENT_END_CASE utf-16-lines 't\0i\0m\0e\0\n\0001\0\n\0002\0\r\0\n\0003\0\r\0\n\0' 0 \
  'tolvaran: the input file "events.txt" looks like UTF-16 text, whose numbers do not read: save it as plain text
tolvaran: the event times end at line 1 of "events.txt": "t?i?m?e?" is a heading, not a number; 3 non-blank lines after it are not read'
EVENT_END_CASE lone-cr '1\r2\r3\r' 3 ''

# Events after the last window take part in none: stderr names them.
BEGIN_CASE "tolvaran, events after the last window"
NEW_DIR events-after-last-window
seq 12 > "$DIR/events.txt"
RUN tolvaran 'events.txt\n2\n5\n5\n'
[ "$STATUS" -eq 0 ] || FAIL "status $STATUS"
[ "$(cat "$DIR/.stderr")" = 'tolvaran: events 11 to 12 (times 11 to 12) come after the last window, which ends at event 10, and take part in no window' ] ||
  FAIL "stderr: $(cat "$DIR/.stderr")"

# Something that is not a plain file where the event file should be: the name is asked
# again, as for a missing file.
for kind in directory fifo; do
  BEGIN_CASE "tolvaran, event file: a $kind"
  NEW_DIR "events-$kind"
  if [ $kind = directory ]; then mkdir "$DIR/events.txt"; else mkfifo "$DIR/events.txt"; fi
  RUN tolvaran 'events.txt\n'
  EXPECT_LAST_LINES "Input filename= ?" "No such file within current directory !" "Input filename= ?"
  EXPECT_ABNORMAL_END "end of standard input"
done

BEGIN_CASE "tolvaran, a file name that is not UTF-8"
NEW_DIR events-name-not-utf8
printf '1\n2\n' > "$DIR/ev"$'\xff'".txt"
RUN tolvaran 'ev\xff.txt\n'
EXPECT_LINE "Number of time moments=           2"
EXPECT_ABNORMAL_END "end of standard input"

# An input that is this program's output under another name (a hard link) is refused
# like one named as the output: the run would replace it.
BEGIN_CASE "tolvaran, an event file linked to the grid"
NEW_DIR events-linked-to-grid
seq 100 > "$DIR/KTX_out.grd"
ln "$DIR/KTX_out.grd" "$DIR/catalogue.txt"
RUN tolvaran 'catalogue.txt\n'
EXPECT_LAST_LINES "Input filename= ?" "The input file is an output file of this program !" "Input filename= ?"
EXPECT_ABNORMAL_END "end of standard input"

# A NUL byte in the answer is part of the name; no file has such a name, so the name
# must not be cut at the NUL and open another file.
BEGIN_CASE "tolvaran, a file name answer with a NUL byte"
NEW_DIR events-name-nul
printf '1\n2\n' > "$DIR/events.txt"
RUN tolvaran 'events.txt\0.old\n'
EXPECT_LAST_LINES "Input filename= ?" "No such file within current directory !" "Input filename= ?"
EXPECT_ABNORMAL_END "end of standard input"

# ---- merrowin: the stretch table and the grid --------------------------------------

# Three windows whose middle period node is a maximum.
STRETCH() { printf '100 250 250 0.4\n150 300 250 0.4\n200 350 250 0.4\n'; }
GRID() { printf 'DSAA\n3 3\n100 200\n0 2\n0 1\n1 2 3\n5 6 7\n1 2 3\n'; }

# The stretch table by case. NUL and bytes that are not UTF-8 in a number end the table
# there: two windows, which the grid then does not match.
STRETCH_garbage() { cat "$HERE/inputs/garbage.bin"; }
STRETCH_nul() { printf '100 250 250 0.4\n150 300 250 0.4\n200 350 250 0\0.4\n'; }
STRETCH_not_utf8() { printf '100 250 250 0.4\n150 300 250 0.4\n200 350 250 \xff0.4\n'; }

for kind in garbage nul not_utf8; do
  BEGIN_CASE "merrowin, stretch table: $kind"
  NEW_DIR "stretch-$kind"
  "STRETCH_$kind" > "$DIR/StretchCoeff.dat"
  GRID > "$DIR/KTX_out.grd"
  RUN merrowin '0\n\n'
  EXPECT_LINE "Two input files do not correspond each other!"
  EXPECT_PAUSE_AND_STOP
done

# The grid by case: its first line may hold anything; a value in a row that is no
# number is the abnormal end, as is a grid of garbage.
GRID_first_line_not_utf8() { printf '\xff\xfe\0DSAA\n'; GRID | tail -n +2; }
GRID_nul_in_a_row() { GRID | sed 's/^5 6 7$/5 6\x007/'; }
GRID_garbage() { cat "$HERE/inputs/garbage.bin"; }

for kind in first_line_not_utf8 nul_in_a_row garbage; do
  BEGIN_CASE "merrowin, grid: $kind"
  NEW_DIR "grid-$kind"
  STRETCH > "$DIR/StretchCoeff.dat"
  "GRID_$kind" > "$DIR/KTX_out.grd"
  RUN merrowin '0\n'
  case $kind in
    first_line_not_utf8)
      [ "$STATUS" -eq 0 ] && [ ! -s "$DIR/.stderr" ] || FAIL "status $STATUS: $(cat "$DIR/.stderr")"
      [ "$(grep -c . "$DIR/KTX_Skeleton.dat")" -eq 3 ] || FAIL "KTX_Skeleton.dat should hold 3 lines" ;;
    nul_in_a_row)
      EXPECT_ABNORMAL_END '^merrowin: cannot read the grid "KTX_out.grd": a value that is not a number in row 2$' ;;
    garbage)
      EXPECT_ABNORMAL_END '^merrowin: cannot read the grid "KTX_out.grd": ' ;;
  esac
done

# Something that is not a plain file in place of either input: it is absent.
for input in StretchCoeff.dat KTX_out.grd; do
  for kind in directory fifo; do
    BEGIN_CASE "merrowin, $input: a $kind"
    NEW_DIR "merrowin-$input-$kind"
    STRETCH > "$DIR/StretchCoeff.dat"
    GRID > "$DIR/KTX_out.grd"
    rm "$DIR/$input"
    if [ $kind = directory ]; then mkdir "$DIR/$input"; else mkfifo "$DIR/$input"; fi
    RUN merrowin '0\n\n'
    EXPECT_LINE "File \"$input\" is absent."
    EXPECT_PAUSE_AND_STOP
  done
done

# A header of 100000 columns and 100000 rows (40 GB of values) in a file of 1 KB, for a
# stretch table of 100000 windows: the abnormal end before the matrix is sized.
BEGIN_CASE "merrowin, a grid header that promises more than the file holds"
NEW_DIR grid-promises
yes '100 250 250 0.4' | head -n 100000 > "$DIR/StretchCoeff.dat"
{ printf 'DSAA\n100000 100000\n100 200\n0 2\n0 1\n'; yes '1 2 3 4' | head -n 120; } > "$DIR/KTX_out.grd"
RUN merrowin '0\n'
EXPECT_ABNORMAL_END '^merrowin: cannot read the grid "KTX_out.grd": the file ends before the rows that its second line promises$'

# Negative counts: a negative row count holds no rows; a negative column count matches
# no stretch table.
BEGIN_CASE "merrowin, a negative row count"
NEW_DIR grid-negative-rows
STRETCH > "$DIR/StretchCoeff.dat"
GRID | sed '2s/.*/3 -5/' > "$DIR/KTX_out.grd"
RUN merrowin '0\n'
# The three rows in the file are more than the header's none: stderr says so.
[ "$STATUS" -eq 0 ] || FAIL "status $STATUS: $(cat "$DIR/.stderr")"
[ "$(cat "$DIR/.stderr")" = 'merrowin: the grid "KTX_out.grd" holds 3 more non-blank lines than its second line promises; they are not read' ] ||
  FAIL "stderr: $(cat "$DIR/.stderr")"
[ -f "$DIR/KTX_Skeleton.dat" ] && [ ! -s "$DIR/KTX_Skeleton.dat" ] || FAIL "KTX_Skeleton.dat should be empty"

# No windows (a stretch table of a heading alone) and a grid of no columns that counts
# 2,000,000,000 rows: nothing to read, and no time spent on the rows.
BEGIN_CASE "merrowin, no columns and 2000000000 rows"
NEW_DIR grid-no-columns
printf 'a heading\n' > "$DIR/StretchCoeff.dat"
printf 'DSAA\n0 2000000000\n0 0\n0 1\n0 1\n1\n' > "$DIR/KTX_out.grd"
(cd "$DIR" && printf '0\n' | timeout 60 "$BUILD/merrowin" > .stdout 2> .stderr)
STATUS=$?
[ "$STATUS" -eq 0 ] && [ ! -s "$DIR/.stderr" ] || FAIL "status $STATUS: $(cat "$DIR/.stderr")"
[ -f "$DIR/KTX_Skeleton.dat" ] && [ ! -s "$DIR/KTX_Skeleton.dat" ] || FAIL "KTX_Skeleton.dat should be empty"

BEGIN_CASE "merrowin, a negative column count"
NEW_DIR grid-negative-columns
STRETCH > "$DIR/StretchCoeff.dat"
GRID | sed '2s/.*/-3 3/' > "$DIR/KTX_out.grd"
RUN merrowin '0\n\n'
EXPECT_LINE "Two input files do not correspond each other!"
EXPECT_PAUSE_AND_STOP

# ---- tolvaran: scan storage ---------------------------------------------------------

# A million events, windows of 2 events moved by 1, and 2,000,000,000 period nodes ask
# for some 8 EB; the largest count of period nodes over 6 events asks for more than
# one and a half times the machine's memory. Both are refused before anything is taken:
# the report says so by comparing with what is left of the machine's memory (or of a
# control group's limit, when that is less).
NEW_DIR storage-catalogue
seq 1000000 > "$DIR/events.txt"
memory_mib=$(( $(getconf _PHYS_PAGES) * $(getconf PAGE_SIZE) / 1048576 ))
# Windows of 2147483647 floats (8 GiB each) that exceed 1.5 times the memory.
nWindows=$(( memory_mib * 3 / 2 / 8192 + 1 ))
seq $((nWindows + 1)) > "$DIR/short.txt"
for answers in "events.txt\n2000000000\n2\n1\n" "short.txt\n2147483647\n2\n1\n"; do
  BEGIN_CASE "tolvaran, scan storage beyond the machine's memory: ${answers//\\n/ }"
  RUN tolvaran "$answers"
  EXPECT_ABNORMAL_END "^tolvaran: memory cannot be obtained for the scan storage: it needs [0-9]+ MiB, more than the [0-9]+ MiB left of (the machine's $memory_mib MiB|the [0-9]+ MiB its control group allows)$"
done

FINISH
