/*
 * Chooses the search engines for the report's scans, serves the orders that reach a rank other
 * than 0, and scans batches of simulated windows. REPORT_ENGINE is the fastest kind on the given
 * threads. RANK_SIMULATION_ENGINE swaps in the moment engine unless bExact is set.
 * SIMULATION_ENGINE wraps that engine so a scan is shared among ranks, passing 1 for exact and 0
 * for moment. SERVE_REPORT_ORDERS builds the exact engine when a scan order's engine tag is
 * nonzero.
 */
#include "null_scan.h"

#include <algorithm>

#include "cell_fits.h"
#include "clustered_null.h"
#include "console.h"
#include "engine.h"
#include "layout.h"
#include "moment_engine.h"
#include "ranks.h"
#include "scan.h"
#include "shared_scan.h"
#include "simulate.h"

SearchEngine REPORT_ENGINE(int nThreads) {
  return FAST_SEARCH_ENGINE(ENGINE_BEST(), nThreads > 0 ? nThreads : RANK_CORES());
}

SearchEngine RANK_SIMULATION_ENGINE(int nThreads, bool bExact) {
  if (bExact) return REPORT_ENGINE(nThreads);
  return MOMENT_SEARCH_ENGINE(nThreads > 0 ? nThreads : RANK_CORES());
}

SearchEngine SIMULATION_ENGINE(int nThreads, bool bExact) {
  return SHARED_SEARCH_ENGINE(RANK_SIMULATION_ENGINE(nThreads, bExact), bExact ? 1 : 0, nThreads);
}

void SERVE_REPORT_ORDERS() {
  // No branch leaves this loop, so the rank's end never comes back through this function, which is
  // declared noreturn.
  for (;;) {
    RankOrder order;
    AWAIT_ORDER(order);
    if (order.iKind == ORDER_SCAN) {
      SERVE_SCAN(order, RANK_SIMULATION_ENGINE(static_cast<int>(ORDER_THREADS(order)), ORDER_ENGINE_TAG(order) != 0));
    } else if (order.iKind == ORDER_CLUSTERED) {
      SERVE_CLUSTERED_NULL(order);
    } else if (order.iKind == ORDER_FITS) {
      SERVE_FITS(order);
    } else if (order.iKind == ORDER_NULL_WINDOWS) {
      SERVE_NULL_WINDOWS(order);
    } else {
      // An order of unknown kind ends the run abnormally instead of being skipped.
      ABNORMAL_END("an order of unknown kind came to a rank");
    }
  }
}

void SCAN_NULL_WINDOWS(const SearchEngine& engine, const std::vector<float>& Catalogue, int32_t nWindows,
                       int32_t iTwindow, int32_t nPeriods, float* DeltaLogLik, Progress& progress,
                       double FixedPeriod) {
  // Windows side by side with a shift of one window: each is a window of the scan.
  const ScanLayout layout = FixedPeriod > 0.0
                                ? MAKE_FIXED_PERIOD_LAYOUT(nWindows * iTwindow, iTwindow, iTwindow, FixedPeriod)
                                : MAKE_SCAN_LAYOUT(nWindows * iTwindow, nPeriods, iTwindow, iTwindow);
  ScanResults results;
  ALLOCATE_SCAN_STORAGE(layout, results);
  // The position counts searches window by window: window m (counted from 1) at node p gives (m -
  // 1) * nPeriods + p, so with 50 nodes, window 3 at node 7 shows 107.
  const ScanProgress onSearch = [&progress, nPeriods](int32_t m, int32_t p) {
    SHOW_PROGRESS(progress, static_cast<int64_t>(m - 1) * nPeriods + p);
  };
  SCAN_WINDOWS(engine, layout, Catalogue, results, onSearch);
  // The whole increment array is copied, so DeltaLogLik must have room for nWindows x nPeriods
  // floats.
  std::copy(results.DeltaLogLik.begin(), results.DeltaLogLik.end(), DeltaLogLik);
  // onSearch only shows positions within the scan; the layout's full search count is added to the
  // progress once the scan is done.
  ADVANCE_PROGRESS(progress, SEARCH_COUNT(layout));
}
