#!/usr/bin/env bash
# The fast engine under valgrind's memory check on scans of fewer searches than a worker
# has lanes: the idle lanes must hold defined values, so that nothing the kernels compute
# for them reaches an address or a branch. valgrind's processor has no AVX-512, so the
# best engine there is the AVX2 kernel. Skipped (77) without valgrind.
#
# usage: engine_valgrind.sh BUILD_DIR SCRATCH_DIR
set -u
command -v valgrind > /dev/null || { echo "valgrind is not installed"; exit 77; }
build=$(cd "$1" && pwd)
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch" || exit 1
printf '1.0\n2.5\n3.0\n4.75\n6.0\n6.5\n' > events.txt
fail=0
# answers: periods, window, shift; searches = windows x periods
for answers in "2 6 6" "3 2 2"; do
  for threads in 1 2; do
    read -r nPeriods iTwindow iTshift <<< "$answers"
    printf 'events.txt\n%s\n%s\n%s\n' "$nPeriods" "$iTwindow" "$iTshift" |
      valgrind --error-exitcode=9 --quiet "$build/tolvaran_engines" --engine=best --threads=$threads \
        > console.out 2> valgrind.err
    status=$?
    if [ $status -ne 0 ]; then
      echo "answers $answers, $threads threads: exit $status"
      head -30 valgrind.err
      fail=1
    fi
  done
done
[ $fail = 0 ] && echo "valgrind clean"
exit $fail
