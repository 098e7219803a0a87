// Scans simulated windows with the very scan stage (SCAN_WINDOWS) and engine that
// tolvaran uses: same normalisation, same period grid, same searches, so the null
// distribution is that of the method itself and not of an approximation to it.
#pragma once

#include <cstdint>
#include <vector>

#include "progress.h"
#include "search.h"

// The engine tolvaran scans with (the fastest kind on this processor) on nThreads
// threads, 0 for every core. Its results do not depend on the thread count.
SearchEngine REPORT_ENGINE(int nThreads);

// The simulations' engine: the moment engine (moment_engine.h) on nThreads threads (0 for
// every core), or with bExact the bit-exact REPORT_ENGINE. Neither's results depend on
// the thread count. In a run of several ranks each scan is shared among them
// (shared_scan.h), each rank using RANK_SIMULATION_ENGINE.
SearchEngine SIMULATION_ENGINE(int nThreads, bool bExact);
// The same engine on this rank alone (0 threads: every core of the rank).
SearchEngine RANK_SIMULATION_ENGINE(int nThreads, bool bExact);

// A rank other than 0 of ktx-report: its shares of the simulations and of the cells' fits
// that rank 0 orders, until told to end.
[[noreturn]] void SERVE_REPORT_ORDERS();

// Catalogue holds nWindows windows of iTwindow events side by side, scanned with a shift
// of iTwindow over nPeriods period nodes; DeltaLogLik receives nWindows x nPeriods
// increments, window-major (period node fastest). With FixedPeriod positive the windows
// are searched at that one dimensionless period instead (nPeriods is then 1).
void SCAN_NULL_WINDOWS(const SearchEngine& engine, const std::vector<float>& Catalogue, int32_t nWindows,
                       int32_t iTwindow, int32_t nPeriods, float* DeltaLogLik, Progress& progress,
                       double FixedPeriod = 0.0);
