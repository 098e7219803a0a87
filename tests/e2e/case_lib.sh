# What run_case.sh and record_case.sh share: running a case's program.
#
# RUN_CASE_PROGRAM BUILD_DIR CASE_DIR WORK_DIR: copies the case's input files into
# WORK_DIR and runs the case's program there with the case's standard input; leaves the
# console transcript in WORK_DIR/.stdout, the error lines in WORK_DIR/.stderr and the exit
# status in $status.
RUN_CASE_PROGRAM() {
  local build=$1 case_dir=$2 work=$3 program args stdin_file=/dev/null
  [ -d "$case_dir/input" ] && cp -a "$case_dir/input/." "$work/"
  read -r program args < "$case_dir/program"
  [ -f "$case_dir/stdin" ] && stdin_file="$case_dir/stdin"
  (cd "$work" && eval "\"$build/$program\" $args" < "$stdin_file" > "$work/.stdout" 2> "$work/.stderr")
  status=$?
}
