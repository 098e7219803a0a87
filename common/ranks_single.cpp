// One process alone: rank 0 of 1. Nothing is ever sent, so the routines that pass data
// have nothing to do.
#include <algorithm>
#include <thread>

#include "ranks.h"

int START_RANKS(int&, char**&) { return 0; }
int RANK() { return 0; }
int RANK_COUNT() { return 1; }

int RANK_CORES() {
  const unsigned n = std::thread::hardware_concurrency();
  return n < 1 ? 1 : static_cast<int>(std::min(n, 1024u));
}

void SEND_ORDER(const RankOrder&) {}
void AWAIT_ORDER(RankOrder& order) { order = RankOrder(); }
void ORDER_DONE() {}
void BROADCAST_BYTES(void*, uint64_t) {}
void BROADCAST_DOUBLES(std::vector<double>&) {}
void SEND_FLOATS(int, const float*, int64_t) {}
void RECEIVE_FLOATS(int, float*, int64_t) {}
void SEND_DOUBLES(int, const double*, int64_t) {}
void RECEIVE_DOUBLES(int, double*, int64_t) {}
int END_RANKS(int status) { return status; }
