#include "null_scan.h"

#include <cmath>
#include <vector>

#include "engine.h"
#include "scan.h"
#include "search.h"

namespace {

Progress* gProgress = nullptr;
int32_t gnPeriods = 1;

void ON_SEARCH_DONE(int32_t m, int32_t p) {
  SHOW_PROGRESS(*gProgress, static_cast<int64_t>(m - 1) * gnPeriods + p);
}

}  // namespace

void SCAN_NULL_WINDOWS(const float* Catalogue, int32_t nWindows, int32_t iTwindow, int32_t nPeriods, int nThreads,
                       float* DeltaLogLik, Progress& progress) {
  const float Log10Window = static_cast<float>(std::log10(static_cast<double>(static_cast<float>(iTwindow))));
  const float LogPeriodStep = LOG_PERIOD_STEP(Log10Window, nPeriods);
  std::vector<float> Omega(static_cast<size_t>(nPeriods));
  for (int32_t p = 1; p <= nPeriods; ++p) Omega[p - 1] = PERIOD_OMEGA(LogPeriodStep, p);
  SearchPlan plan;
  plan.EventTimes = Catalogue;
  plan.iTwindow = iTwindow;
  plan.iTshift = iTwindow;
  plan.nWindows = nWindows;
  plan.nPeriods = nPeriods;
  plan.Omega = Omega.data();
  gProgress = &progress;
  gnPeriods = nPeriods;
  SEARCH_FAST(plan, DeltaLogLik, ON_SEARCH_DONE, ENGINE_BEST(), nThreads > 0 ? nThreads : ENGINE_THREADS());
  ADVANCE_PROGRESS(progress, static_cast<int64_t>(nWindows) * nPeriods);
}
