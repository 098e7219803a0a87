// A scan's searches shared among the ranks of a run (ranks.h): every rank scans a block
// of consecutive windows with its own engine, on its own cores, and rank 0 gathers the
// increments in window order. A search depends on its window's times and the period
// grid alone, so the increments are those of one process, whatever the ranks.
#pragma once

#include <cstdint>

#include "ranks.h"
#include "search.h"

constexpr int64_t ORDER_SCAN = ORDER_FIRST_WORK;

// An engine that asks the ranks to share each scan, each using engine; the engine itself
// when the run has one rank. Tag and nThreads travel with the order, for a program whose
// other ranks choose their engine by them (SERVE_SCAN's caller). progress is called on
// rank 0 for every search in scan order, as the contract of SearchEngine asks; it moves
// with rank 0's own block, taken to stand for the others', and its last searches are
// reported once every rank's increments are in.
SearchEngine SHARED_SEARCH_ENGINE(const SearchEngine& engine, int64_t Tag = 0, int64_t nThreads = 0);

// A rank other than 0: its block of the scan that order asks for, with engine.
void SERVE_SCAN(const RankOrder& order, const SearchEngine& engine);
// The engine tag and thread count that came with a scan order.
int64_t ORDER_ENGINE_TAG(const RankOrder& order);
int64_t ORDER_THREADS(const RankOrder& order);
