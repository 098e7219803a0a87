# What the checks of the MPI build share, sourced after tests/examples/lib.sh with $Build
# (the plain build), $Shared (the MPI build) and $Source set, in the work folder. LAUNCH
# names a function `LAUNCH R [LAUNCHER_OPTIONS...] PROGRAM ARGS...` that runs PROGRAM on
# R ranks (mpirun) or tasks (srun); WHAT names them in the checks.

same_files() {  # DIR1 DIR2 FILE...: each file present in both and equal
  local a=$1 b=$2 f
  shift 2
  for f in "$@"; do cmp -s "$a/$f" "$b/$f" || { echo "     $f differs"; return 1; }; done
}

# The sample's run by one process of the plain build in one/: tolvaran's dialogue with the
# demo's answers, then merrowin.
run_one_process() {
  cp "$Source/examples/sample_events.txt" "$Source/examples/tolvaran_answers.txt" .
  mkdir one && cp sample_events.txt one/ &&
    (cd one && "$Build/tolvaran" <../tolvaran_answers.txt >console.txt 2>err.txt &&
      "$Build/merrowin" <"$Source/examples/merrowin_answers.txt" >/dev/null) ||
    { echo "FAIL the one-process run"; exit 1; }
}

# tolvaran's dialogue on R ranks (LAUNCH's options after R, if any) in ranksR/, against one/.
compare_tolvaran() {  # LAUNCH WHAT R [LAUNCHER_OPTIONS...]
  local Launch=$1 What=$2 R=$3
  shift 3
  mkdir "ranks$R" && cp sample_events.txt "ranks$R/"
  (cd "ranks$R" && "$Launch" "$R" "$@" "$Shared/tolvaran" <../tolvaran_answers.txt >console.txt 2>err.txt)
  check "tolvaran on $R $What${*:+ ($*)}: status 0" test "$?" = 0
  check "tolvaran on $R $What: grid, table, console and notes as one process's" \
    same_files one "ranks$R" KTX_out.grd StretchCoeff.dat console.txt err.txt
  check "tolvaran on $R $What: every window's curve as one process's" \
    diff -r one/DeltaLogLik_for_each_Window "ranks$R/DeltaLogLik_for_each_Window"
}

# ktx-report under each null and option, one process against R ranks, on one/'s run. The
# clustered null's 400 simulations are 2 catalogues, shared as 0, 1 and 1 among 3 ranks:
# rank 0 with no share of its own.
compare_report_cases() {  # LAUNCH WHAT
  local Launch=$1 What=$2 Name R Options d f
  while IFS='|' read -r Name R Options; do
    [ -n "$Name" ] || continue
    for d in "$Name.one" "$Name.ranks"; do
      mkdir "$d" && cp -r one/KTX_out.grd one/StretchCoeff.dat one/KTX_pair.sum one/KTX_Skeleton.dat \
        one/DeltaLogLik_for_each_Window sample_events.txt "$d/"
    done
    # shellcheck disable=SC2086
    (cd "$Name.one" && "$Build/ktx-report" $Options </dev/null >summary.txt 2>notes.txt)
    # shellcheck disable=SC2086
    (cd "$Name.ranks" && "$Launch" "$R" "$Shared/ktx-report" $Options </dev/null >summary.txt 2>notes.txt)
    check "ktx-report $Options on $R $What: status 0" test "$?" = 0
    local Files=(KTX_Report.csv KTX_Levels.csv summary.txt notes.txt)
    for f in KTX_Model.csv KTX_Period.csv; do [ -e "$Name.one/$f" ] && Files+=("$f"); done
    check "ktx-report $Options on $R $What: ${Files[*]} as one process's" \
      same_files "$Name.one" "$Name.ranks" "${Files[@]}"
  done <<'CASES'
poisson|3|--simulations 199
poisson-2|2|--events sample_events.txt --simulations 99 --period 300,1000
exact|3|--exact --simulations 19 --period 300 --events sample_events.txt
intervals|3|--events sample_events.txt --null intervals --simulations 5 --period 300
clustered|3|--events sample_events.txt --null clustered --simulations 400 --period 300
CASES
}

# Faults on rank 0, on 3 ranks: the launcher's status, stderr and stdout as a user sees
# them, as one process's; then each rank's own status, from a run in which the launcher
# (with EACH_OPTIONS) lets every rank end by itself. RANK_VARIABLE names the environment
# variable that holds a rank's number under the launcher.
compare_fault_cases() {  # LAUNCH WHAT RANK_VARIABLE [EACH_OPTIONS...]
  local Launch=$1 What=$2 RankVariable=$3 Name Status Input Command d
  shift 3
  cat >rank_status.sh <<SH
#!/bin/sh
"\$@"
s=\$?
echo "\$s" >"status.\$$RankVariable"
exit "\$s"
SH
  chmod +x rank_status.sh
  printf '3\n2\n1\n' >decreasing.txt
  printf 'decreasing.txt\n\n' >decreasing_answers.txt
  : >no_answers.txt
  # name | status | stdin | program and arguments
  while IFS='|' read -r Name Status Input Command; do
    [ -n "$Name" ] || continue
    for d in "$Name.one" "$Name.ranks" "$Name.each"; do mkdir "$d" && cp decreasing.txt "$d/"; done
    # shellcheck disable=SC2086
    (cd "$Name.one" && "$Build"/$Command <"../$Input" >out.txt 2>err.txt; echo $? >status)
    # shellcheck disable=SC2086
    (cd "$Name.ranks" && "$Launch" 3 "$Shared"/$Command <"../$Input" >out.txt 2>err.txt; echo $? >status)
    check "$Name on 3 $What: status $Status, as one process's" \
      test "$(cat "$Name.one/status") $(cat "$Name.ranks/status")" = "$Status $Status"
    check "$Name on 3 $What: its one line on stderr and stdout as one process's" \
      same_files "$Name.one" "$Name.ranks" out.txt err.txt
    # shellcheck disable=SC2086
    (cd "$Name.each" && "$Launch" 3 "$@" ../rank_status.sh "$Shared"/$Command <"../$Input" >/dev/null 2>&1)
    check "$Name on 3 $What: every ${What%s} ends with status $Status" \
      test "$(cat "$Name".each/status.* | tr '\n' ' ')" = "$Status $Status $Status "
  done <<'CASES'
tolvaran-dialogue-input-fault|1|decreasing_answers.txt|tolvaran
tolvaran-options-input-fault|1|no_answers.txt|tolvaran --events missing.txt --periods 5 --window 10 --shift 5
tolvaran-answers-run-out|2|no_answers.txt|tolvaran
ktx-report-input-fault|1|no_answers.txt|ktx-report --dir nowhere
ktx-report-usage-fault|2|no_answers.txt|ktx-report --simulations none
CASES
}
