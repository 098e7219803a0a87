#include "null_refinement.h"

#include <algorithm>
#include <cmath>

#include "layout.h"
#include "moment_kernel.h"
#include "null_scan.h"

namespace {

// The moment engine's increments lie within this of the exact ones (moment_kernel.h).
double MARGIN(double v, int32_t iTwindow) { return MOMENT_AGREEMENT(iTwindow) * std::max(1.0, std::fabs(v)); }

// Whether some observed value lies within width of v (Sorted ascending).
bool NEAR_OBSERVED(const std::vector<float>& Sorted, double v, double width) {
  const auto at = std::lower_bound(Sorted.begin(), Sorted.end(), static_cast<float>(v - width),
                                   [](float a, float b) { return a < b; });
  return at != Sorted.end() && static_cast<double>(*at) <= v + width;
}

// At most this many windows' events are made and searched at once.
constexpr int64_t REFINE_BATCH_EVENTS = int64_t{1} << 20;

}  // namespace

RefineCounts REFINE_NULL_CELLS(const MakeWindow& make, int64_t nSimulations, int32_t iTwindow, int32_t nPeriods,
                               const float* Observed, size_t nObserved, const SearchEngine& exact,
                               std::vector<float>& Cells, Progress& progress, double FixedPeriod) {
  std::vector<float> Sorted;
  for (size_t i = 0; i < nObserved; ++i) {
    if (!std::isnan(Observed[i])) Sorted.push_back(Observed[i]);
  }
  std::sort(Sorted.begin(), Sorted.end());
  // Per period node, the simulations whose cell at that node is searched again.
  std::vector<std::vector<int64_t>> Wanted(static_cast<size_t>(nPeriods));
  RefineCounts counts;
  for (int64_t s = 0; s < nSimulations; ++s) {
    const float* Row = Cells.data() + s * nPeriods;
    // The window's largest cell; a window with a cell that is not a number is judged by
    // the largest of the rest, as the null table takes it, and its every cell is rechecked
    // when that one is near.
    float Largest = -INFINITY;
    for (int32_t p = 0; p < nPeriods; ++p) {
      if (Row[p] > Largest) Largest = Row[p];
    }
    // If every cell lies within its margin of the exact one, so does the largest, and
    // only cells within two margins of it can be the exact largest.
    const bool bWindowNear = std::isfinite(Largest) && NEAR_OBSERVED(Sorted, Largest, MARGIN(Largest, iTwindow));
    for (int32_t p = 0; p < nPeriods; ++p) {
      const double v = Row[p];
      const bool bCell = std::isfinite(v) && NEAR_OBSERVED(Sorted, v, MARGIN(v, iTwindow));
      const bool bMax = bWindowNear && (std::isnan(v) || v >= static_cast<double>(Largest) - 2.0 * MARGIN(Largest, iTwindow));
      if (bCell || bMax) Wanted[static_cast<size_t>(p)].push_back(s);
    }
  }
  for (const std::vector<int64_t>& w : Wanted) counts.nCells += static_cast<int64_t>(w.size());
  if (counts.nCells == 0) return counts;
  START_PROGRESS(progress, "exact recheck", counts.nCells);
  const ScanLayout grid = FixedPeriod > 0.0 ? MAKE_FIXED_PERIOD_LAYOUT(iTwindow, iTwindow, iTwindow, FixedPeriod)
                                            : MAKE_SCAN_LAYOUT(iTwindow, nPeriods, iTwindow, iTwindow);
  const int64_t nBatchMax = std::max<int64_t>(1, REFINE_BATCH_EVENTS / iTwindow);
  std::vector<float> Catalogue, Values;
  std::vector<double> Work;
  for (int32_t p = 0; p < nPeriods; ++p) {
    const std::vector<int64_t>& Sims = Wanted[static_cast<size_t>(p)];
    // The node's searches on their own: the same angular frequency as the node's.
    const double Period = NODE_PERIOD(grid, p + 1);
    for (size_t i0 = 0; i0 < Sims.size();) {
      const int32_t nBatch = static_cast<int32_t>(std::min<int64_t>(nBatchMax, static_cast<int64_t>(Sims.size() - i0)));
      Catalogue.resize(static_cast<size_t>(nBatch) * static_cast<size_t>(iTwindow));
      Values.resize(static_cast<size_t>(nBatch));
      for (int32_t k = 0; k < nBatch; ++k) make(Sims[i0 + k], Catalogue.data() + static_cast<size_t>(k) * iTwindow, Work);
      SCAN_NULL_WINDOWS(exact, Catalogue, nBatch, iTwindow, 1, Values.data(), progress, Period);
      for (int32_t k = 0; k < nBatch; ++k) {
        float& cell = Cells[static_cast<size_t>(Sims[i0 + k] * nPeriods + p)];
        if (!(cell == Values[static_cast<size_t>(k)])) ++counts.nChanged;
        cell = Values[static_cast<size_t>(k)];
      }
      i0 += static_cast<size_t>(nBatch);
    }
  }
  END_PROGRESS(progress);
  return counts;
}
