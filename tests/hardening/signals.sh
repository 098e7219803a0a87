#!/usr/bin/env bash
# SIGINT, SIGTERM and SIGHUP (control-C, a request to stop, a closed console) end the
# program with one line on stderr that names the event and the status 128 + the
# signal's number, both while a question waits for its answer and during the scan; so do
# the other signals whose default is to end a process (SIGQUIT, SIGUSR1, SIGUSR2,
# SIGALRM, SIGXCPU, SIGPWR, SIGVTALRM, SIGPROF, SIGSTKFLT, SIGIO, SIGSYS, SIGTRAP,
# SIGABRT and the real-time signals).
#
# usage: signals.sh BUILD_DIR SCRATCH_DIR
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/lib.sh" "$1" "$2"

# Waits up to 30 seconds until the transcript holds the fixed text: WAIT_FOR TEXT
WAIT_FOR() {
  local i
  for i in $(seq 300); do
    grep -Fq -- "$1" "$DIR/.stdout" 2> /dev/null && return 0
    sleep 0.1
  done
  return 1
}

# SIGNAL_CASE PROGRAM SIGNAL WHEN ANSWERS TEXT: starts the program with the answers on a
# pipe that stays open, waits until the transcript shows the text, sends the signal.
SIGNAL_CASE() {
  local program=$1 signal=$2 when=$3 answers=$4 text=$5 event
  case $signal in
    INT) event="interrupted from the console \(SIGINT\)" ;;
    TERM) event="terminated \(SIGTERM\)" ;;
    HUP) event="console closed \(SIGHUP\)" ;;
    QUIT) event="quit from the console \(SIGQUIT\)" ;;
    USR1) event="ended by user signal 1 \(SIGUSR1\)" ;;
    USR2) event="ended by user signal 2 \(SIGUSR2\)" ;;
    ALRM) event="ended by an alarm clock \(SIGALRM\)" ;;
    XCPU) event="CPU time limit exceeded \(SIGXCPU\)" ;;
    PWR) event="ended by a power failure warning \(SIGPWR\)" ;;
    VTALRM) event="ended by a virtual alarm clock \(SIGVTALRM\)" ;;
    PROF) event="ended by a profiling timer \(SIGPROF\)" ;;
    STKFLT) event="ended by a coprocessor stack fault signal \(SIGSTKFLT\)" ;;
    IO) event="ended by an I/O signal \(SIGIO\)" ;;
    SYS) event="ended by a bad system call signal \(SIGSYS\)" ;;
    TRAP) event="ended by a trap signal \(SIGTRAP\)" ;;
    ABRT) event="aborted \(SIGABRT\)" ;;
    RTMIN) event="ended by a real-time signal \(SIGRTMIN\+0\)" ;;
    RTMAX) event="ended by a real-time signal \(SIGRTMIN\+$(($(kill -l RTMAX) - $(kill -l RTMIN)))\)" ;;
  esac
  BEGIN_CASE "$program, SIG$signal $when"
  mkfifo "$DIR/.answers"
  (cd "$DIR" && exec "$BUILD/$program" < .answers > .stdout 2> .stderr) &
  local pid=$!
  exec 3> "$DIR/.answers"
  printf '%b' "$answers" >&3
  if WAIT_FOR "$text"; then
    kill -s "$signal" "$pid"
  else
    FAIL "the transcript never showed \"$text\""
    kill -s KILL "$pid"
  fi
  wait "$pid"
  STATUS=$?
  exec 3>&-
  local expected=$((128 + $(kill -l "$signal")))
  [ "$STATUS" -eq "$expected" ] || FAIL "exit status $STATUS, expected $expected"
  if [ "$(wc -l < "$DIR/.stderr")" -ne 1 ] || ! grep -Eq "^$program: $event\$" "$DIR/.stderr"; then
    FAIL "stderr should be the one line \"$program: $event\":"
    head -20 "$DIR/.stderr"
  fi
}

for signal in INT TERM HUP; do
  NEW_DIR "tolvaran-dialogue-$signal"
  seq 10 > "$DIR/events.txt"
  SIGNAL_CASE tolvaran "$signal" "at a question" 'events.txt\n' "What is the number of period values = ?"

  # Windows of 2 events and five million period nodes: the scan runs for minutes, and
  # its progress records reach the transcript in blocks.
  NEW_DIR "tolvaran-scan-$signal"
  seq 3 > "$DIR/events.txt"
  SIGNAL_CASE tolvaran "$signal" "during the scan" 'events.txt\n5000000\n2\n1\n' "+         1   4999"
  [ -e "$DIR/KTX_out.grd" ] && FAIL "KTX_out.grd was written"
done

for signal in QUIT USR1 USR2 ALRM XCPU PWR VTALRM PROF STKFLT IO SYS TRAP ABRT RTMIN RTMAX; do
  NEW_DIR "tolvaran-dialogue-$signal"
  seq 10 > "$DIR/events.txt"
  SIGNAL_CASE tolvaran "$signal" "at a question" 'events.txt\n' "What is the number of period values = ?"
done

for signal in INT TERM HUP PROF RTMIN; do
  NEW_DIR "merrowin-threshold-$signal"
  printf '100 1 1 0.4\n' > "$DIR/StretchCoeff.dat"
  SIGNAL_CASE merrowin "$signal" "at the threshold question" '' "DeltaLogLik threshold= ?"
done

# A hang-up that whoever started the program ignores ("nohup tolvaran") stays ignored:
# the run goes on to its normal end.
NEW_DIR "tolvaran-nohup"
BEGIN_CASE "tolvaran started with SIGHUP ignored"
seq 10 > "$DIR/events.txt"
mkfifo "$DIR/.answers"
(cd "$DIR" && trap '' HUP && exec "$BUILD/tolvaran" < .answers > .stdout 2> .stderr) &
pid=$!
exec 3> "$DIR/.answers"
printf 'events.txt\n' >&3
WAIT_FOR "What is the number of period values = ?" || FAIL "the transcript never showed the question"
kill -s HUP "$pid"
printf '3\n10\n10\n' >&3
exec 3>&-
wait "$pid"
STATUS=$?
[ "$STATUS" -eq 0 ] || FAIL "exit status $STATUS, expected 0"
[ -s "$DIR/KTX_out.grd" ] || FAIL "KTX_out.grd was not written"

FINISH
