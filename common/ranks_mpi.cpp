// The ranks of an MPI job. Only the calling thread of each rank talks to MPI (the
// engines' threads never do), which MPI_THREAD_FUNNELED allows.
#include <mpi.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "console.h"
#include "ranks.h"

namespace {

int gRank = 0;
int gSize = 1;
bool gbBusy = false;   // an order is under way: the ranks wait on one another's shares
bool gbEnded = false;  // MPI_Finalize has been called

// Larger arrays go in pieces that MPI's int counts can hold.
constexpr int64_t PIECE = int64_t{1} << 28;

void CHECK(int err, const char* what) {
  if (err == MPI_SUCCESS) return;
  // The job cannot go on without its messages; MPI_Abort ends every rank.
  WRITE_NOTE(std::string("a message between the ranks failed: ") + what);
  MPI_Abort(MPI_COMM_WORLD, 2);
  std::_Exit(2);
}

// Runs before every end but a signal's. Mid-order the others wait for this rank's share,
// and only ending the whole job frees them; between orders rank 0 tells them to end with
// its status.
void END_HOOK(int status) {
  if (gbEnded) return;
  if (gbBusy) MPI_Abort(MPI_COMM_WORLD, status);
  // The launcher ends a job's other processes once one has ended with a non-zero status;
  // this one has said what it had to say and is ending with its own.
  signal(SIGTERM, SIG_IGN);
  if (gRank == 0) {
    RankOrder end;
    end.iKind = ORDER_END;
    end.Values[0] = status;
    MPI_Bcast(&end, sizeof end, MPI_BYTE, 0, MPI_COMM_WORLD);
  }
  gbEnded = true;
  MPI_Finalize();
}

}  // namespace

int START_RANKS(int& argc, char**& argv) {
  int provided = 0;
  if (MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
    ABNORMAL_END("the ranks of the run cannot be started (MPI_Init)");
  }
  MPI_Comm_rank(MPI_COMM_WORLD, &gRank);
  MPI_Comm_size(MPI_COMM_WORLD, &gSize);
  SET_END_HOOK(END_HOOK);
  // mpirun hands rank 0 a pseudo-terminal that it copies to its own standard output,
  // which may be a file: written as to a file, what lands there is what one process
  // writes.
  if (std::getenv("OMPI_COMM_WORLD_SIZE") != nullptr || gSize > 1) CONSOLE_STDOUT_FORWARDED();
  if (gRank != 0) CONSOLE_QUIET_OUTSIDE_SIGNALS();
  return gRank;
}

int RANK() { return gRank; }
int RANK_COUNT() { return gSize; }

int RANK_CORES() {
  cpu_set_t set;
  int n = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
  if (n < 1) n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n, 1, 1024);
}

void SEND_ORDER(const RankOrder& order) {
  RankOrder copy = order;
  CHECK(MPI_Bcast(&copy, sizeof copy, MPI_BYTE, 0, MPI_COMM_WORLD), "an order");
  gbBusy = true;
}

void AWAIT_ORDER(RankOrder& order) {
  CHECK(MPI_Bcast(&order, sizeof order, MPI_BYTE, 0, MPI_COMM_WORLD), "an order");
  if (order.iKind == ORDER_END) {
    // As rank 0 in END_HOOK: ending anyway, with rank 0's status.
    signal(SIGTERM, SIG_IGN);
    gbEnded = true;
    MPI_Finalize();
    std::_Exit(static_cast<int>(order.Values[0]));
  }
  gbBusy = true;
}

void ORDER_DONE() { gbBusy = false; }

void BROADCAST_BYTES(void* data, uint64_t nBytes) {
  char* p = static_cast<char*>(data);
  for (uint64_t done = 0; done < nBytes;) {
    const int n = static_cast<int>(std::min<uint64_t>(nBytes - done, PIECE));
    CHECK(MPI_Bcast(p + done, n, MPI_BYTE, 0, MPI_COMM_WORLD), "a broadcast");
    done += static_cast<uint64_t>(n);
  }
}

void BROADCAST_DOUBLES(std::vector<double>& Values) {
  uint64_t n = Values.size();
  BROADCAST_BYTES(&n, sizeof n);
  Values.resize(static_cast<size_t>(n));
  BROADCAST_BYTES(Values.data(), n * sizeof(double));
}

namespace {

void SEND_ARRAY(int rank, const void* data, int64_t n, MPI_Datatype type, int size) {
  const char* p = static_cast<const char*>(data);
  for (int64_t done = 0; done < n;) {
    const int k = static_cast<int>(std::min(n - done, PIECE));
    CHECK(MPI_Send(p + done * size, k, type, rank, 0, MPI_COMM_WORLD), "a send");
    done += k;
  }
}

void RECEIVE_ARRAY(int rank, void* data, int64_t n, MPI_Datatype type, int size) {
  char* p = static_cast<char*>(data);
  for (int64_t done = 0; done < n;) {
    const int k = static_cast<int>(std::min(n - done, PIECE));
    CHECK(MPI_Recv(p + done * size, k, type, rank, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE), "a receive");
    done += k;
  }
}

}  // namespace

void SEND_FLOATS(int rank, const float* data, int64_t n) { SEND_ARRAY(rank, data, n, MPI_FLOAT, sizeof(float)); }
void RECEIVE_FLOATS(int rank, float* data, int64_t n) { RECEIVE_ARRAY(rank, data, n, MPI_FLOAT, sizeof(float)); }
void SEND_DOUBLES(int rank, const double* data, int64_t n) { SEND_ARRAY(rank, data, n, MPI_DOUBLE, sizeof(double)); }
void RECEIVE_DOUBLES(int rank, double* data, int64_t n) {
  RECEIVE_ARRAY(rank, data, n, MPI_DOUBLE, sizeof(double));
}

int END_RANKS(int status) {
  END_HOOK(status);
  return status;
}
