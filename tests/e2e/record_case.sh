#!/usr/bin/env bash
# Records what the current build does for a case: expected/stdout, expected/status, and
# fresh copies of the files already listed under expected/files/ plus any files named
# on the command line. Read every recorded byte before committing it.
#
# usage: record_case.sh BUILD_DIR CASE_DIR [OUTPUT_FILE...]
set -u
build=$(cd "$1" && pwd)
case_dir=$(cd "$2" && pwd)
shift 2
work=$(mktemp -d)
. "$(dirname "$0")/case_lib.sh"
RUN_CASE_PROGRAM "$build" "$case_dir" "$work"
mkdir -p "$case_dir/expected"
cp "$work/.stdout" "$case_dir/expected/stdout"
# An error end after the pause is status 1; any other end but the normal one is abnormal.
case $status in
  0) rm -f "$case_dir/expected/status" ;;
  1) echo 1 > "$case_dir/expected/status" ;;
  *) echo nonzero > "$case_dir/expected/status" ;;
esac
files=("$@")
if [ -d "$case_dir/expected/files" ]; then
  while IFS= read -r -d '' f; do files+=("${f#"$case_dir/expected/files/"}"); done \
    < <(find "$case_dir/expected/files" -type f -print0)
fi
for rel in "${files[@]}"; do
  mkdir -p "$(dirname "$case_dir/expected/files/$rel")"
  cp "$work/$rel" "$case_dir/expected/files/$rel"
done
echo "status $status; stderr: $(cat "$work/.stderr")"
rm -rf "$work"
