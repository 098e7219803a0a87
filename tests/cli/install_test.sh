#!/usr/bin/env bash
# cmake --install under a temporary prefix: the four commands, the three man pages with
# the build's version, the documents; the installed commands answer --version with that
# version, and ktx-plot draws a run folder's picture from another folder (where gnuplot
# is installed).
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR WORK_DIR VERSION
set -uo pipefail
Cmake=$1
Build=$(cd "$2" && pwd)
Source=$(cd "$3" && pwd)
Work=$4
Version=$5
rm -rf "$Work" && mkdir -p "$Work" && cd "$Work" || exit 1
. "$Source/tests/examples/lib.sh"
Prefix=$Work/prefix

"$Cmake" --install "$Build" --prefix "$Prefix" >install.log 2>&1
check "cmake --install exits 0" test "$?" = 0
for Command in tolvaran merrowin ktx-report ktx-plot; do
  check "bin/$Command is installed and executable" test -x "$Prefix/bin/$Command"
done
for Command in tolvaran merrowin ktx-report; do
  check "the installed $Command says version $Version" test "$("$Prefix/bin/$Command" --version)" = "$Command $Version"
  Page=$Prefix/share/man/man1/$Command.1
  check "man page $Command.1 carries version $Version" grep -q "^\.TH .*\"tolvaran $Version\"" "$Page"
  if command -v groff >/dev/null; then
    check "groff reads $Command.1 without a warning" test -z "$(groff -man -Tutf8 -ww -z "$Page" 2>&1)"
  fi
done
for Doc in README.md CHANGELOG.md LICENSE docs/outputs-tolvaran.md docs/sample_skeleton.png; do
  check "share/doc/tolvaran/$Doc is installed" test -s "$Prefix/share/doc/tolvaran/$Doc"
done
check "ktx-plot --help names itself" bash -c "'$Prefix/bin/ktx-plot' --help 2>&1 | grep -q 'Usage: ktx-plot'"

# The whole pipeline from the installed commands, and the picture from another folder.
PATH=$Prefix/bin:$PATH
head -600 "$Source/examples/sample_events.txt" >events.txt
tolvaran --events events.txt --periods 12 --window 200 --shift 100 --dir run &&
  merrowin --threshold 5 --dir run
check "tolvaran and merrowin run from PATH" test -s run/KTX_Skeleton.dat
if command -v gnuplot >/dev/null; then
  mkdir elsewhere
  (cd elsewhere && ktx-plot ../run "$Work/picture.png" >/dev/null 2>&1)
  check "ktx-plot DIR OUT.png draws from another folder" test "$(png_size picture.png)" = "1200 800"
else
  echo "skip ktx-plot's picture: no gnuplot"
fi

finish install
