#!/usr/bin/env bash
# --help and --version on the three programs: one version, the build's; help that names
# the exit statuses; a bad option refused with status 2 and one line on stderr, at once,
# with standard input closed.
# Usage: help_version_test.sh BUILD_DIR SOURCE_DIR WORK_DIR VERSION
set -uo pipefail
Build=$(cd "$1" && pwd)
Source=$(cd "$2" && pwd)
Work=$3
Version=$4
rm -rf "$Work" && mkdir -p "$Work" && cd "$Work" || exit 1
. "$Source/tests/examples/lib.sh"

for Program in tolvaran merrowin ktx-report; do
  check "$Program --version says \"$Program $Version\"" \
    test "$("$Build/$Program" --version <&-)" = "$Program $Version"
  "$Build/$Program" --help >help.txt 2>err.txt <&-
  Status=$?
  check "$Program --help: status 0, a usage line and the exit statuses, nothing on stderr" \
    test "$Status" = 0 -a ! -s err.txt -a "$(head -c 6 help.txt)" = Usage: \
    -a "$(grep -c 'Exit status' help.txt)" = 1
  timeout 1 "$Build/$Program" --bogus >out.txt 2>err.txt <&-
  Status=$?
  check "$Program --bogus: status 2, nothing on stdout, one line on stderr naming it" \
    test "$Status" = 2 -a ! -s out.txt -a "$(wc -l <err.txt)" = 1 -a "$(grep -c -- '--bogus' err.txt)" = 1
done
# Nothing but --help: no file of that name is sought, nothing is written.
check "tolvaran --help leaves the folder empty" test -z "$(ls -A | grep -v -e help.txt -e err.txt -e out.txt)"

finish help_version
