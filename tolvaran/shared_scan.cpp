/*
 * Shares a scan among ranks. Rank 0 sends a scan order, broadcasts the layout and ships each other
 * rank the event times of its block of consecutive windows. It then scans its own block and
 * receives each rank's increments straight into their window-major place. The other ranks run
 * SERVE_SCAN, which mirrors these steps in the same order, and both sides finish with ORDER_DONE.
 */
#include "shared_scan.h"

#include <vector>

#include "storage.h"

namespace {

void SCAN_SHARED(const SearchEngine& engine, int64_t Tag, int64_t nThreads, const ScanLayout& layout,
                 const float* EventTimes, float* DeltaLogLik, const ScanProgress& progress) {
  RankOrder order;
  order.iKind = ORDER_SCAN;
  order.Values[0] = Tag;
  order.Values[1] = nThreads;
  SEND_ORDER(order);
  SEND_WINDOW_BLOCKS(layout, EventTimes);
  const int nRanks = RANK_COUNT();

  const int64_t nPeriods = layout.nPeriods;
  const int64_t nSearches = SEARCH_COUNT(layout);
  int64_t nReported = 0;
  // Reports the searches from nReported up to n - 1 as (m, p): index k gives m = k / nPeriods + 1
  // and p = k % nPeriods + 1. For example, nPeriods 4 and k 9 give (3, 2). The counter still
  // advances when no callback is set.
  const auto REPORT_UP_TO = [&](int64_t n) {
    for (; nReported < n; ++nReported) {
      if (!progress) continue;
      progress(static_cast<int32_t>(nReported / nPeriods + 1), static_cast<int32_t>(nReported % nPeriods + 1));
    }
  };
  int64_t iFirst = 0;
  const ScanLayout own = RANK_BLOCK(layout, 0, iFirst);
  const int64_t nOwn = SEARCH_COUNT(own);
  if (own.nWindows > 0) {
    const ScanProgress ahead = [&](int32_t m, int32_t p) {
      // j counts the searches of its own block that are done; it is scaled to the whole scan. For
      // example, nOwn 100, nSearches 400 and j 25 report up to 100. The test j < nOwn holds back
      // the block's last search, so the final reports wait for every rank.
      const int64_t j = (static_cast<int64_t>(m) - 1) * nPeriods + p;
      if (j < nOwn) REPORT_UP_TO(j * nSearches / nOwn);
    };
    engine(own, EventTimes, DeltaLogLik, ahead);
  }
  for (int r = 1; r < nRanks; ++r) {
    const ScanLayout block = RANK_BLOCK(layout, r, iFirst);
    // A block's slots begin at iFirst * nPeriods because one window's nodes are adjacent. The
    // receives go in rank order.
    if (block.nWindows > 0) RECEIVE_FLOATS(r, DeltaLogLik + iFirst * nPeriods, SEARCH_COUNT(block));
  }
  ORDER_DONE();
  REPORT_UP_TO(nSearches);
}

}  // namespace

ScanLayout WINDOW_BLOCK(const ScanLayout& layout, int64_t iFirst, int64_t nCount) {
  ScanLayout block = layout;
  block.nWindows = static_cast<int32_t>(nCount);
  // The block's events run from its first window's first event to its last window's end; an empty
  // block gets zero.
  block.nMoments =
      nCount > 0 ? WINDOW_END(layout, iFirst + nCount) - static_cast<int32_t>(WINDOW_FIRST(layout, iFirst + 1)) : 0;
  return block;
}

SearchEngine SHARED_SEARCH_ENGINE(const SearchEngine& engine, int64_t Tag, int64_t nThreads) {
  // With a single rank, the engine is returned unwrapped and no order is ever sent.
  if (RANK_COUNT() == 1) return engine;
  return SharedSearch{engine, Tag, nThreads};
}

void SharedSearch::operator()(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik,
                              const ScanProgress& progress) const {
  SCAN_SHARED(Engine, Tag, nThreads, layout, EventTimes, DeltaLogLik, progress);
}

void SEND_WINDOW_BLOCKS(const ScanLayout& layout, const float* EventTimes) {
  ScanLayout whole = layout;
  // Both sides broadcast the same byte count; RECEIVE_WINDOW_BLOCK's matching call fills the
  // receiver's layout.
  BROADCAST_BYTES(&whole, sizeof whole);
  for (int r = 1; r < RANK_COUNT(); ++r) {
    int64_t iFirst = 0;
    const ScanLayout block = RANK_BLOCK(layout, r, iFirst);
    // A rank with an empty block is sent nothing, and its receiver skips the receive under the
    // same test, so sends and receives stay paired.
    if (block.nWindows > 0) SEND_FLOATS(r, EventTimes + WINDOW_FIRST(layout, iFirst + 1), block.nMoments);
  }
}

ScanLayout RECEIVE_WINDOW_BLOCK(ScanLayout& layout, int64_t& iFirst, std::vector<float>& Times) {
  BROADCAST_BYTES(&layout, sizeof layout);
  const ScanLayout block = RANK_BLOCK(layout, RANK(), iFirst);
  // Storage is taken even for an empty block, at size zero.
  TAKE_STORAGE(Times, static_cast<uint64_t>(block.nMoments), "a rank's share of the event times");
  if (block.nWindows > 0) RECEIVE_FLOATS(0, Times.data(), block.nMoments);
  return block;
}

ScanLayout RANK_BLOCK(const ScanLayout& layout, int r, int64_t& iFirst) {
  int64_t nCount = 0;
  RANK_SHARE(layout.nWindows, r, iFirst, nCount);
  return WINDOW_BLOCK(layout, iFirst, nCount);
}

void SERVE_SCAN(const RankOrder&, const SearchEngine& engine) {
  ScanLayout layout;
  int64_t iFirst = 0;
  std::vector<float> Times, DeltaLogLik;
  const ScanLayout block = RECEIVE_WINDOW_BLOCK(layout, iFirst, Times);
  if (block.nWindows > 0) {
    TAKE_STORAGE(DeltaLogLik, static_cast<uint64_t>(SEARCH_COUNT(block)), "a rank's share of the scan storage");
    // An empty ScanProgress is passed, since only rank 0 reports progress.
    engine(block, Times.data(), DeltaLogLik.data(), ScanProgress());
    SEND_FLOATS(0, DeltaLogLik.data(), SEARCH_COUNT(block));
  }
  ORDER_DONE();
}

// These read Values[0] and Values[1] in the order SCAN_SHARED packs them.
int64_t ORDER_ENGINE_TAG(const RankOrder& order) { return order.Values[0]; }
int64_t ORDER_THREADS(const RankOrder& order) { return order.Values[1]; }
