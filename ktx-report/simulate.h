// The Monte Carlo runs of the two null models: simulated windows made in batches,
// scanned, and their increments gathered. Every simulated window draws from a stream of
// its own, and the engine's results do not depend on its thread count, so the same seed
// gives the same increments whatever the batch size and the number of threads.
#pragma once

#include <cstdint>
#include <vector>

#include "null_refinement.h"
#include "progress.h"
#include "ranks.h"
#include "search.h"

// nSimulations windows of the Poisson null, each of iTwindow events scanned over nPeriods
// period nodes. Cells receives nSimulations x nPeriods increments, simulation-major. With
// FixedPeriod positive, each window is searched at that one dimensionless period instead
// (nPeriods 1), the same windows whatever the period.
void SIMULATE_POISSON_NULL(uint64_t iSeed, int64_t nSimulations, int32_t iTwindow, int32_t nPeriods,
                           const SearchEngine& engine, std::vector<float>& Cells, Progress& progress,
                           double FixedPeriod = 0.0);

// nSimulations surrogates of observed window iWindow (0-based; its iTwindow times in
// WindowTimes) under the intervals null. Cells as above.
void SIMULATE_INTERVALS_NULL(uint64_t iSeed, int64_t iWindow, int64_t nSimulations, const float* WindowTimes,
                             int32_t iTwindow, int32_t nPeriods, const SearchEngine& engine,
                             std::vector<float>& Cells, Progress& progress, double FixedPeriod = 0.0);

// Window s of each null alone, as its simulations made it: what the exact recheck of a
// null's cells (null_refinement.h) makes again.
MakeWindow POISSON_NULL_WINDOW(uint64_t iSeed, int32_t iTwindow);
MakeWindow INTERVALS_NULL_WINDOW(uint64_t iSeed, int64_t iWindow, int64_t nSimulations, const float* WindowTimes,
                                 int32_t iTwindow);

// The order that shares a null's simulations among the ranks (SIMULATE_POISSON_NULL and
// SIMULATE_INTERVALS_NULL with an engine of SHARED_SEARCH_ENGINE), and a rank's side of
// it (a rank other than 0): it makes and scans its share of the windows itself.
constexpr int64_t ORDER_NULL_WINDOWS = ORDER_FIRST_WORK + 3;
void SERVE_NULL_WINDOWS(const RankOrder& order);

// Event-passes of nWindows scanned windows: each search evaluates the likelihood about
// 1,136 times over every event of its window.
double EVENT_PASSES(double nWindows, int32_t nPeriods, int32_t iTwindow);
