#!/usr/bin/env bash
# The MPI build launched by Slurm's srun (run by hand as root, not in CI: it installs
# Debian's Slurm and munge and starts their daemons). Makes a one-node cluster of this
# machine in a temporary folder (its own munge key and socket, slurmctld and slurmd on
# ports of their own), then checks that:
#   - tolvaran's dialogue under `srun --mpi=pmix` on 2 and 3 ranks writes the grid, the
#     stretch table, the curves and the console text of one process of the plain build,
#     byte for byte, with stdin given to task 0 alone (--input=0) and to every task, and
#     typed at a terminal (srun --pty);
#   - ktx-report under srun writes one process's tables, summary and notes for each null,
#     --exact and --period;
#   - mpirun inside an allocation (salloc) does the same for the dialogue, and a batch
#     job (sbatch running srun) for ktx-report;
#   - a fault on rank 0 ends every rank with rank 0's status, and with srun -QQ stderr and
#     stdout are one process's;
#   - `scancel -s TERM` gives rank 0's one line and status 143;
#   - without PMIx (--mpi=none) the run stops before it reads or writes anything.
# The daemons it started are stopped at the end, by their PID files; the work folder is
# kept when a check fails or was named.
#
# usage: srun_check.sh BUILD_DIR MPI_BUILD_DIR [WORK_DIR]
#   BUILD_DIR: the plain build; MPI_BUILD_DIR: the build with -DTM_MPI=ON.
#   SRUN_CHECK_PORT (default 6917): slurmctld's port; slurmd takes the next.
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR MPI_BUILD_DIR [WORK_DIR]" >&2
  exit 2
fi
Build=$(cd "$1" && pwd) || exit 2
Shared=$(cd "$2" && pwd) || exit 2
Source=$(cd "$(dirname "$0")/../.." && pwd)
Work=${3:-}
bMadeWork=0
if [ -z "$Work" ]; then Work=$(mktemp -d /tmp/srun_check.XXXXXX) && bMadeWork=1 || exit 2; fi
Port=${SRUN_CHECK_PORT:-6917}
for p in "$Build/tolvaran" "$Build/merrowin" "$Build/ktx-report" "$Shared/tolvaran" "$Shared/ktx-report"; do
  [ -x "$p" ] || { echo "FAIL $p is missing: build it first" >&2; exit 2; }
done
[ "$(id -u)" = 0 ] || { echo "FAIL run this as root: it starts munged, slurmctld and slurmd" >&2; exit 2; }
"$Source/tools/ensure_packages.sh" slurmctld slurmd slurm-client munge openmpi-bin || exit 2

mkdir -p "$Work" && Work=$(cd "$Work" && pwd) || exit 2
Cluster=$Work/cluster
rm -rf "$Cluster" && mkdir -p "$Cluster/munge" "$Cluster/spool" "$Cluster/state" "$Cluster/log" || exit 2
. "$Source/tests/examples/lib.sh"
. "$Source/tests/mpi/shared_run_lib.sh"

# --- The one-node cluster ----------------------------------------------------------------
stop_daemons() {
  local f pid n
  for f in "$Cluster/slurmd.pid" "$Cluster/slurmctld.pid" "$Cluster/munge/munged.pid"; do
    [ -s "$f" ] || continue
    pid=$(cat "$f")
    kill "$pid" 2>/dev/null || continue
    for ((n = 0; n < 100; n++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
}
trap stop_daemons EXIT

# munge's socket folder must be open to every user; its key is made here.
chmod 755 "$Cluster/munge"
head -c 1024 /dev/urandom >"$Cluster/munge/munge.key" && chmod 400 "$Cluster/munge/munge.key"
munged --force --socket="$Cluster/munge/munge.sock" --key-file="$Cluster/munge/munge.key" \
  --pid-file="$Cluster/munge/munged.pid" --seed-file="$Cluster/munge/munged.seed" \
  --log-file="$Cluster/log/munged.log" || { echo "FAIL munged did not start"; exit 1; }

Node=$(hostname -s)
Cpus=$(nproc)
cat >"$Cluster/slurm.conf" <<EOF
ClusterName=solo
SlurmctldHost=$Node(127.0.0.1)
SlurmctldPort=$Port
SlurmdPort=$((Port + 1))
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$Cluster/munge/munge.sock
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$Cluster/state
SlurmdSpoolDir=$Cluster/spool
SlurmctldPidFile=$Cluster/slurmctld.pid
SlurmdPidFile=$Cluster/slurmd.pid
SlurmctldLogFile=$Cluster/log/slurmctld.log
SlurmdLogFile=$Cluster/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
NodeName=$Node NodeAddr=127.0.0.1 CPUs=$Cpus State=UNKNOWN
PartitionName=solo Nodes=$Node Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$Cluster/slurm.conf
slurmctld -f "$SLURM_CONF" || { echo "FAIL slurmctld did not start"; exit 1; }
slurmd -f "$SLURM_CONF" -N "$Node" || { echo "FAIL slurmd did not start"; exit 1; }
for ((n = 0; n < 300; n++)); do
  [ "$(sinfo -h -o %t 2>/dev/null)" = idle ] && break
  sleep 0.1
done
[ "$(sinfo -h -o %t 2>/dev/null)" = idle ] || { echo "FAIL the node did not come up (logs: $Cluster/log)"; exit 1; }
echo "Slurm $(sinfo -V | cut -d' ' -f2) on $Node, $Cpus CPUs; srun --mpi=list: $(srun --mpi=list 2>&1 | awk 'NR > 1 && NF == 1 { printf "%s ", $1 }')"

# srun with the PMIx plugin; -O lets more tasks than CPUs share them, -QQ keeps srun's
# own lines (even its "tasks ... Exited with exit code N") off stderr; ranks that wait
# give the processor away (Open MPI takes its settings from the environment under srun).
# A run that hangs fails after two minutes.
tasks() {  # R SRUN_OPTIONS... PROGRAM ARGS...
  local R=$1
  shift
  OMPI_MCA_mpi_yield_when_idle=1 timeout 120 srun -QQ -n "$R" -O --mpi=pmix "$@"
}

# --- tolvaran: the demo's answers ----------------------------------------------------------
cd "$Work" || exit 1
rm -rf one ranks* pty mpirun* ./*.one ./*.ranks ./*.each batch no-pmix term
run_one_process
# ranks | stdin to
for Case in "3|all" "2|0"; do compare_tolvaran tasks tasks "${Case%|*}" --input="${Case#*|}"; done
# At a terminal: script(1) gives srun one, and the answers come as typed, a line at a time.
mkdir pty && cp sample_events.txt pty/
(cd pty && { sleep 1; while IFS= read -r Line; do printf '%s\r' "$Line"; sleep 0.3; done <../tolvaran_answers.txt
  sleep 5; } | OMPI_MCA_mpi_yield_when_idle=1 timeout 120 script -qfec \
  "srun -QQ -n 2 --mpi=pmix --pty '$Shared/tolvaran'" transcript.txt >/dev/null 2>&1)
check "tolvaran on 2 tasks at srun --pty: status 0" test "$?" = 0
check "tolvaran on 2 tasks at srun --pty: grid, table and curves as one process's" \
  same_files one pty KTX_out.grd StretchCoeff.dat KTX_pair.sum
check "tolvaran on 2 tasks at srun --pty: every window's curve as one process's" \
  diff -r one/DeltaLogLik_for_each_Window pty/DeltaLogLik_for_each_Window
mkdir mpirun && cp sample_events.txt mpirun/
(cd mpirun && timeout 120 salloc -Q -n 2 mpirun -q --allow-run-as-root "$Shared/tolvaran" \
  <../tolvaran_answers.txt >console.txt 2>err.txt)
check "tolvaran by mpirun in salloc -n 2: status 0" test "$?" = 0
check "tolvaran by mpirun in salloc -n 2: grid, table, console and notes as one process's" \
  same_files one mpirun KTX_out.grd StretchCoeff.dat console.txt err.txt

# --- ktx-report: each null and option, one process against the tasks -----------------------
compare_report_cases tasks tasks

# --- A batch job: sbatch running srun, as a user's script would ---------------------------
mkdir batch && cp -r one/KTX_out.grd one/StretchCoeff.dat one/KTX_pair.sum one/KTX_Skeleton.dat \
  one/DeltaLogLik_for_each_Window batch/
(cd batch && OMPI_MCA_mpi_yield_when_idle=1 timeout 120 sbatch -Q -W -n 2 -o slurm.out -e slurm.out \
  --wrap "srun -QQ --mpi=pmix '$Shared/ktx-report' --simulations 199 </dev/null >summary.txt 2>notes.txt")
check "sbatch -n 2 with srun ktx-report --simulations 199: status 0" test "$?" = 0
check "sbatch -n 2 with srun ktx-report --simulations 199: its files as one process's" \
  same_files poisson.one batch KTX_Report.csv KTX_Levels.csv summary.txt notes.txt

# --- Faults on rank 0 ---------------------------------------------------------------------
# srun lets every task end by itself and gives the highest status.
compare_fault_cases tasks tasks SLURM_PROCID

# --- A signal to the job's tasks ------------------------------------------------------------
# scancel -s TERM signals every task; rank 0 says so and ends with 128 + 15. (A SIGTERM to
# srun itself cancels the step, which ends the tasks with SIGKILL: nothing to say then.)
mkdir term && cp -r one/KTX_out.grd one/StretchCoeff.dat one/DeltaLogLik_for_each_Window term/
(cd term && tasks 2 -J srun_check_term "$Shared/ktx-report" --simulations 99999 </dev/null >summary.txt 2>notes.txt) &
Job=$!
for ((n = 0; n < 300; n++)); do
  [ "$(squeue -h -s -n srun_check_term -o %i 2>/dev/null)" != "" ] && break
  sleep 0.1
done
sleep 2
scancel -s TERM -n srun_check_term
wait "$Job"
check "scancel -s TERM: status 143" test "$?" = 143
check "scancel -s TERM: rank 0's line" grep -qx "ktx-report: terminated (SIGTERM)" term/notes.txt

# --- Without PMIx -------------------------------------------------------------------------
# Open MPI here takes its ranks from PMIx alone: started by srun without it, each task
# stops in MPI_Init (Open MPI's own message, status 1) before the dialogue or any file.
mkdir no-pmix && cp sample_events.txt no-pmix/
(cd no-pmix && timeout 120 srun -QQ -n 2 --mpi=none "$Shared/tolvaran" <../tolvaran_answers.txt >console.txt 2>err.txt)
Status=$?
check "srun --mpi=none: the run fails (status $Status)" test "$Status" != 0 -a "$Status" != 124
check "srun --mpi=none: nothing written but the notes" \
  test "$(cd no-pmix && ls | tr '\n' ' ')" = "console.txt err.txt sample_events.txt " -a ! -s no-pmix/console.txt

stop_daemons
if [ "$nFailed" = 0 ] && [ "$bMadeWork" = 1 ]; then rm -rf "$Work"; else echo "(the work folder: $Work)"; fi
[ "$nFailed" = 0 ] && echo PASS || echo FAIL
finish "srun"
