// A scan's searches shared among the ranks of a run (ranks.h): every rank scans a block
// of consecutive windows with its own engine, on its own cores, and rank 0 gathers the
// increments in window order. A search depends on its window's times and the period
// grid alone, so the increments are those of one process, whatever the ranks.
#pragma once

#include <cstdint>
#include <vector>

#include "ranks.h"
#include "search.h"

constexpr int64_t ORDER_SCAN = ORDER_FIRST_WORK;

// Windows iFirst + 1 .. iFirst + nCount of a scan as a layout of their own, over the
// events from the first one's first (EventTimes + WINDOW_FIRST(layout, iFirst + 1)).
// Everything but the window count and the catalogue's length is the whole scan's, so
// each search sees the same window and the same period nodes.
ScanLayout WINDOW_BLOCK(const ScanLayout& layout, int64_t iFirst, int64_t nCount);

// An engine that asks the ranks to share each scan, each using engine; the engine itself
// when the run has one rank. Tag and nThreads travel with the order, for a program whose
// other ranks choose their engine by them (SERVE_SCAN's caller). progress is called on
// rank 0 for every search in scan order, as the contract of SearchEngine asks; it moves
// with rank 0's own block, taken to stand for the others', and its last searches are
// reported once every rank's increments are in.
SearchEngine SHARED_SEARCH_ENGINE(const SearchEngine& engine, int64_t Tag = 0, int64_t nThreads = 0);

// What SHARED_SEARCH_ENGINE returns in a run of several ranks, so that a caller with work
// of its own to share (engine.target<SharedSearch>()) finds the rank's own engine and
// what the other ranks need to choose theirs.
struct SharedSearch {
  SearchEngine Engine;  // this rank's
  int64_t Tag = 0;
  int64_t nThreads = 0;
  void operator()(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik,
                  const ScanProgress& progress) const;
};

// Rank 0, after an order: the scan's layout to every rank, and to each its block's events.
void SEND_WINDOW_BLOCKS(const ScanLayout& layout, const float* EventTimes);
// A rank other than 0: the layout (into layout) and its block's events (into Times, from
// the block's first event); returns the block's layout, its first window in iFirst.
ScanLayout RECEIVE_WINDOW_BLOCK(ScanLayout& layout, int64_t& iFirst, std::vector<float>& Times);
// Rank r's block of the layout's windows (WINDOW_BLOCK of its share), its first in iFirst.
ScanLayout RANK_BLOCK(const ScanLayout& layout, int r, int64_t& iFirst);

// A rank other than 0: its block of the scan that order asks for, with engine.
void SERVE_SCAN(const RankOrder& order, const SearchEngine& engine);
// The engine tag and thread count that came with a scan order.
int64_t ORDER_ENGINE_TAG(const RankOrder& order);
int64_t ORDER_THREADS(const RankOrder& order);
