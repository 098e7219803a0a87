#!/usr/bin/env bash
# The kind a processor without AVX-512 is given, run as it is given: valgrind's processor
# reports AVX2 and FMA but not AVX-512, so under valgrind the dispatch picks the AVX2
# kernel by itself (no kind is forced). A small scan there must write the plain scan's
# files byte for byte. valgrind without instrumentation (--tool=none) keeps it to seconds.
# Skipped (77) without valgrind, or where valgrind's processor is given another kind.
#
# usage: engine_avx2_valgrind.sh BUILD_DIR SCRATCH_DIR
set -u
command -v valgrind > /dev/null || { echo "valgrind is not installed"; exit 77; }
build=$(cd "$1" && pwd)
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/reference" "$scratch/valgrind"
scratch=$(cd "$scratch" && pwd)
best=$(valgrind --tool=none --quiet "$build/tolvaran_engines" --best) || { echo "tolvaran_engines failed under valgrind"; exit 1; }
if [ "$best" != avx2 ]; then
  echo "valgrind's processor is given the $best kind, not avx2: nothing to test here"
  exit 77
fi
"$build/gen_events" --events 240 --period 23 --depth 0.5 --seed 4 --output "$scratch/events.txt" || exit 1
answers='events.txt\n6\n80\n40\n'
for dir in reference valgrind; do cp "$scratch/events.txt" "$scratch/$dir/"; done
(cd "$scratch/reference" && printf "$answers" | "$build/tolvaran_engines" --engine=reference > console.out 2>&1)
(cd "$scratch/valgrind" && printf "$answers" |
  valgrind --tool=none --quiet "$build/tolvaran_engines" --engine=best > console.out 2> valgrind.err)
status=$?
if [ $status -ne 0 ]; then
  echo "the AVX2 scan under valgrind ended with status $status"
  head -20 "$scratch/valgrind/valgrind.err"
  exit 1
fi
rm -f "$scratch/valgrind/valgrind.err"
if ! diff -r "$scratch/reference" "$scratch/valgrind" > "$scratch/diff.txt"; then
  echo "the AVX2 kind dispatched under valgrind differs from the plain scan:"
  head -20 "$scratch/diff.txt"
  exit 1
fi
echo "the dispatched AVX2 kind gives the plain scan's files under valgrind"
