#!/usr/bin/env bash
# Soak of one run folder shared by many runs at once (run by hand, not in CI): tolvaran
# over three catalogues of as many windows, merrowin and ktx-report, interleaved, several
# at a time, a share of them killed (SIGKILL or SIGTERM) after a random delay. Checks:
#   - every ktx-report that ends with status 0 wrote a report whose window times (the
#     stretch table's) and DeltaLogLik (the grid's) are of one and the same catalogue;
#   - every merrowin that ends with status 0 left a skeleton of one catalogue;
#   - a run ended with status 1 said "Two input files do not correspond each other!";
#   - a SIGTERM always gives the one-line report and status 143;
#   - after a final clean run of the three programs, no temporary file is left.
# Figures: runs, kills, statuses, mismatch reports, mixed outputs, temporaries left.
#
# usage: pair_soak.sh BUILD_DIR SCRATCH_DIR [RUNS [AT_ONCE]]   (defaults 200 and 6)
set -u
BUILD=$(cd "$1" && pwd)
mkdir -p "$2"
WORK=$(cd "$2" && pwd)
RUNS=${3:-200}
AT_ONCE=${4:-6}
HERE=$(cd "$(dirname "$0")" && pwd)
SOURCE="$HERE/../e2e/tolvaran_typical/input/events.txt"
ANSWERS='events_%s.txt\n50\n20\n2\n'
MISMATCH="Two input files do not correspond each other!"
REPORT_OPTIONS=(--simulations 40 --threads 1)

FOLDER="$WORK/folder"
rm -rf "$WORK"/*
mkdir -p "$FOLDER" "$WORK/log"
CATALOGUES=(a b c)
awk '{ print $1 }' "$SOURCE" > "$FOLDER/events_a.txt"
awk '{ print $1 + 0.001 * $1 * $1 }' "$SOURCE" > "$FOLDER/events_b.txt"
awk '{ print sqrt($1) * 10 }' "$SOURCE" > "$FOLDER/events_c.txt"

# The columns of a report that come from the table (window_end_time) and from the grid
# (delta_loglik), as one text.
REPORT_KEY() {
  awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) { if ($i == "window_end_time") t = i; if ($i == "delta_loglik") d = i }; next }
           { print $t "," $d }' "$1"
}

# A reference folder per catalogue: its skeleton and report key.
for c in "${CATALOGUES[@]}"; do
  ref="$WORK/ref_$c"
  mkdir -p "$ref"
  cp "$FOLDER/events_$c.txt" "$ref/"
  (cd "$ref" && printf "$ANSWERS" "$c" | "$BUILD/tolvaran" > /dev/null 2>&1 &&
    printf '0\n' | "$BUILD/merrowin" > /dev/null 2>&1 &&
    "$BUILD/ktx-report" "${REPORT_OPTIONS[@]}" > /dev/null 2>&1) || { echo "reference run $c failed"; exit 1; }
  REPORT_KEY "$ref/KTX_Report.csv" > "$ref/report.key"
done

# Whether a file is one of the references' (name, file): ONE_OF KIND FILE
ONE_OF() {
  local c
  for c in "${CATALOGUES[@]}"; do
    case $1 in
      skeleton) cmp -s "$WORK/ref_$c/KTX_Skeleton.dat" "$2" && return 0 ;;
      report) cmp -s "$WORK/ref_$c/report.key" "$2" && return 0 ;;
    esac
  done
  return 1
}

# One run: WORKER ID. Writes one line to log/ID: program, kill, status, verdict.
ONE_RUN() {
  local id=$1 program kill="" delay pid status verdict=ok c
  case $((RANDOM % 4)) in
    0 | 1) program=tolvaran ;;
    2) program=merrowin ;;
    3) program=ktx-report ;;
  esac
  c=${CATALOGUES[$((RANDOM % 3))]}
  local err="$WORK/log/$id.err" out="$WORK/log/$id.out"
  case $program in
    tolvaran) (cd "$FOLDER" && exec "$BUILD/tolvaran" < <(printf "$ANSWERS" "$c") > "$out" 2> "$err") & ;;
    merrowin) (cd "$FOLDER" && exec "$BUILD/merrowin" < <(printf '0\n\n') > "$out" 2> "$err") & ;;
    ktx-report) (cd "$WORK" && exec "$BUILD/ktx-report" --dir "$FOLDER" "${REPORT_OPTIONS[@]}" > "$out" 2> "$err") & ;;
  esac
  pid=$!
  # The signal goes to the program, not to the shell that starts it: wait for the exec.
  local binary tries=0
  binary=$(readlink -f "$BUILD/$program")
  while [ "$(readlink "/proc/$pid/exe" 2> /dev/null)" != "$binary" ] && [ "$tries" -lt 2000 ] && kill -0 "$pid" 2> /dev/null; do
    tries=$((tries + 1))
    sleep 0.001
  done
  if [ $((RANDOM % 100)) -lt 45 ]; then
    kill=$([ $((RANDOM % 2)) -eq 0 ] && echo KILL || echo TERM)
    delay=$(printf '0.%03d' $((RANDOM % 400)))
    sleep "$delay"
    kill -s "$kill" "$pid" 2> /dev/null || kill=""
  fi
  wait "$pid" 2> /dev/null
  status=$?
  case $status in
    0)
      # The output this run left, read under the folder's shared lock (another run may
      # have replaced it since; it must then be one of the references all the same).
      case $program in
        merrowin) flock -s "$FOLDER" -c "cp '$FOLDER/KTX_Skeleton.dat' '$WORK/log/$id.skel' 2> /dev/null"
          ONE_OF skeleton "$WORK/log/$id.skel" || verdict=mixed ;;
        ktx-report) flock -s "$FOLDER" -c "cp '$FOLDER/KTX_Report.csv' '$WORK/log/$id.csv' 2> /dev/null"
          REPORT_KEY "$WORK/log/$id.csv" > "$WORK/log/$id.key"
          ONE_OF report "$WORK/log/$id.key" || verdict=mixed ;;
      esac ;;
    1) if grep -Fq "$MISMATCH" "$out" "$err"; then verdict=mismatch; else verdict=error1; fi ;;
    143) [ "$(grep -c 'terminated (SIGTERM)' "$err")" -eq 1 ] || verdict=term-silent ;;
    137) ;;
    *) verdict=status-$status ;;
  esac
  echo "$program ${kill:-none} $status $verdict" >> "$WORK/log/runs"
  [ "$verdict" = ok ] || [ "$verdict" = mismatch ] || cp "$err" "$WORK/log/kept-$id.err"
  rm -f "$WORK/log/$id".*
}

# The folder starts with a whole run of catalogue a.
(cd "$FOLDER" && printf "$ANSWERS" a | "$BUILD/tolvaran" > /dev/null 2>&1) || { echo "the first run failed"; exit 1; }

start=$(date +%s)
n=0
while [ "$n" -lt "$RUNS" ]; do
  while [ "$(jobs -rp | wc -l)" -ge "$AT_ONCE" ]; do wait -n; done
  n=$((n + 1))
  ONE_RUN "$n" &
done
wait
elapsed=$(($(date +%s) - start))

# A final clean run of the three programs: the temporaries of the killed runs go.
(cd "$FOLDER" && printf "$ANSWERS" a | "$BUILD/tolvaran" > /dev/null 2>&1 && printf '0\n' | "$BUILD/merrowin" > /dev/null 2>&1 &&
  "$BUILD/ktx-report" "${REPORT_OPTIONS[@]}" > /dev/null 2>&1) || echo "the final clean run failed"
left=$(find "$FOLDER" -name '.*.??????' | wc -l)

LOG="$WORK/log/runs"
echo "runs: $(wc -l < "$LOG") in ${elapsed} s, up to $AT_ONCE at once"
for p in tolvaran merrowin ktx-report; do
  echo "  $p: $(grep -c "^$p " "$LOG") runs, $(grep -c "^$p KILL " "$LOG") SIGKILL, $(grep -c "^$p TERM " "$LOG") SIGTERM," \
    "$(grep -c "^$p .* 0 ok$" "$LOG") ended 0, $(grep -c "^$p .* mismatch$" "$LOG") mismatch reports"
done
echo "statuses: $(awk '{ print $3 }' "$LOG" | sort -n | uniq -c | awk '{ printf "%s x%s  ", $2, $1 }')"
mixed=$(grep -c " mixed$" "$LOG")
silent=$(grep -c " term-silent$" "$LOG")
other=$(grep -Evc " (ok|mismatch|mixed|term-silent)$" "$LOG")
echo "mixed outputs: $mixed; SIGTERM without its report: $silent; other ends: $other; temporaries left: $left"
grep -Ev " (ok|mismatch)$" "$LOG" | sort | uniq -c | head -20
[ "$mixed" -eq 0 ] && [ "$silent" -eq 0 ] && [ "$left" -eq 0 ]
