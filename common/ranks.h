// The processes of a shared run (an MPI job of R ranks), as the programs use them: rank 0
// holds the dialogue, reads and writes every file and prints; the other ranks wait for
// orders, do their share of each and send their results to rank 0. Built without MPI
// there is one rank, and none of the routines that pass data are called.
//
// An order is a small record broadcast by rank 0, followed by whatever data its kind
// needs. Between SEND_ORDER and ORDER_DONE the ranks work on it together, and an end of
// any rank (an error, memory that cannot be obtained) ends the whole job with that
// rank's status at once; between orders the other ranks wait, and rank 0's end (normal,
// an input fault, an abnormal end) reaches them as an order to end with its status, so
// that every rank ends as rank 0 does and none is left waiting.
#pragma once

#include <cstdint>
#include <vector>

// The kinds of order: each program numbers its own from ORDER_FIRST_WORK up.
constexpr int64_t ORDER_END = 0;
constexpr int64_t ORDER_FIRST_WORK = 1;

struct RankOrder {
  int64_t iKind = ORDER_END;
  int64_t Values[8] = {};
};

// Joins the job (at the start of main, after CONSOLE_START) and returns this process's
// rank. Rank 0 returns to the program; the others then serve orders (AWAIT_ORDER) until
// told to end. A launcher's forwarded standard output is written as to a file.
int START_RANKS(int& argc, char**& argv);

int RANK();
int RANK_COUNT();

// The threads a rank runs when told "every core": the processors it may run on (its
// binding, under a launcher that binds ranks); without MPI, every processor.
int RANK_CORES();

// The first and the count of share r of n items in order among nShares: n r / nShares
// up to n (r + 1) / nShares, so that the shares, in order, are the items in order.
inline void SHARE_OF(int64_t n, int r, int nShares, int64_t& iFirst, int64_t& nCount) {
  iFirst = n * r / nShares;
  nCount = n * (r + 1) / nShares - iFirst;
}
// Rank r's share among the run's ranks.
inline void RANK_SHARE(int64_t n, int r, int64_t& iFirst, int64_t& nCount) {
  SHARE_OF(n, r, RANK_COUNT(), iFirst, nCount);
}

// Rank 0: sends order to every other rank; the ranks are then busy with it.
void SEND_ORDER(const RankOrder& order);
// The other ranks: the next order. An order to end ends the process with its status
// (Values[0]), without a line: rank 0 has said what there is to say.
void AWAIT_ORDER(RankOrder& order);
// Each rank, its share of the order done and its results sent (rank 0: received).
void ORDER_DONE();

// From rank 0 to every rank: n bytes, or a whole array with its size.
void BROADCAST_BYTES(void* data, uint64_t nBytes);
void BROADCAST_DOUBLES(std::vector<double>& Values);

// Point to point, in pieces of any size: rank 0 to a rank and back.
void SEND_FLOATS(int rank, const float* data, int64_t n);
void RECEIVE_FLOATS(int rank, float* data, int64_t n);
void SEND_DOUBLES(int rank, const double* data, int64_t n);
void RECEIVE_DOUBLES(int rank, double* data, int64_t n);

// Rank 0's orderly end from main: the other ranks end with status; returns status.
int END_RANKS(int status);
