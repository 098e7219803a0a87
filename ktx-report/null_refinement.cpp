#include "null_refinement.h"

#include <algorithm>
#include <cmath>

#include "engine.h"
#include "layout.h"
#include "moment_kernel.h"
#include "ranks.h"

namespace {

// The moment engine's increments lie within this of the exact ones (moment_kernel.h).
double MARGIN(double v, int32_t iTwindow) { return MOMENT_MARGIN(v, iTwindow); }

// How far v lies from the nearest observed value (Sorted ascending), if within width;
// not a number otherwise.
double NEAR_OBSERVED(const std::vector<float>& Sorted, double v, double width) {
  const auto above = std::lower_bound(Sorted.begin(), Sorted.end(), static_cast<float>(v),
                                      [](float a, float b) { return a < b; });
  double nearest = INFINITY;
  if (above != Sorted.end()) nearest = static_cast<double>(*above) - v;
  if (above != Sorted.begin()) nearest = std::min(nearest, v - static_cast<double>(*(above - 1)));
  return nearest <= width ? nearest : NAN;
}

// A cell that decides a comparison: its simulation and node, and its rank among them
// (those that could be a window's largest first, then by the distance to the nearest
// observed value in margins).
struct WantedCell {
  int64_t s;
  int32_t p;
  float Key;  // 16 bytes a cell: a long null may want most of its cells
};

// At most this many windows' events are made and searched at once.
constexpr int64_t REFINE_BATCH_EVENTS = int64_t{1} << 20;

}  // namespace

RefineCounts REFINE_NULL_CELLS(const MakeWindow& make, int64_t nSimulations, int32_t iTwindow, int32_t nPeriods,
                               const float* Observed, size_t nObserved, int nThreads, std::vector<float>& Cells,
                               Progress& progress, double FixedPeriod, double ShareMax, int64_t nFree) {
  std::vector<float> Sorted;
  for (size_t i = 0; i < nObserved; ++i) {
    if (!std::isnan(Observed[i])) Sorted.push_back(Observed[i]);
  }
  std::sort(Sorted.begin(), Sorted.end());
  std::vector<WantedCell> Wanted;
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
    const bool bWindowNear =
        std::isfinite(Largest) && !std::isnan(NEAR_OBSERVED(Sorted, Largest, MARGIN(Largest, iTwindow)));
    for (int32_t p = 0; p < nPeriods; ++p) {
      const double v = Row[p];
      const double d = std::isfinite(v) ? NEAR_OBSERVED(Sorted, v, MARGIN(v, iTwindow)) : NAN;
      const bool bMax = bWindowNear && (std::isnan(v) || v >= static_cast<double>(Largest) - 2.0 * MARGIN(Largest, iTwindow));
      if (bMax) {
        Wanted.push_back(WantedCell{s, p, -1.0f});
      } else if (!std::isnan(d)) {
        Wanted.push_back(WantedCell{s, p, static_cast<float>(d / MARGIN(v, iTwindow))});
      }
    }
  }
  const int64_t nMost = std::max(
      nFree, static_cast<int64_t>(ShareMax * static_cast<double>(nSimulations) * static_cast<double>(nPeriods)));
  if (static_cast<int64_t>(Wanted.size()) > nMost) {
    counts.nBeyond = static_cast<int64_t>(Wanted.size()) - nMost;
    std::nth_element(Wanted.begin(), Wanted.begin() + nMost, Wanted.end(),
                     [](const WantedCell& a, const WantedCell& b) { return a.Key < b.Key; });
    Wanted.resize(static_cast<size_t>(nMost));
    std::sort(Wanted.begin(), Wanted.end(),
              [](const WantedCell& a, const WantedCell& b) { return a.s != b.s ? a.s < b.s : a.p < b.p; });
  }
  // The simulations with a cell searched again, in order, and their nodes: those of
  // Sims[k] are Nodes[First[k]] up to Nodes[First[k + 1]] (First ends with Nodes' size).
  std::vector<int64_t> Sims, First;
  std::vector<int32_t> Nodes;
  for (const WantedCell& c : Wanted) {
    if (Sims.empty() || Sims.back() != c.s) {
      Sims.push_back(c.s);
      First.push_back(static_cast<int64_t>(Nodes.size()));
    }
    Nodes.push_back(c.p);
  }
  First.push_back(static_cast<int64_t>(Nodes.size()));
  counts.nCells = static_cast<int64_t>(Nodes.size());
  if (counts.nCells == 0) return counts;
  START_PROGRESS(progress, "exact recheck", counts.nCells);
  // The wanted simulations' windows side by side, a batch at a time, each cell a search
  // of its window at its node: the layout's nodes are the simulations' own (the same
  // window length and node count give the same angular frequencies), and one list search
  // keeps every lane of every thread busy whatever the nodes the cells fall on.
  const int64_t nBatchMax = std::max<int64_t>(1, REFINE_BATCH_EVENTS / iTwindow);
  const int nWorkers = nThreads > 0 ? nThreads : RANK_CORES();
  std::vector<float> Catalogue, Values;
  std::vector<int64_t> List;
  std::vector<double> Work;
  for (size_t k0 = 0; k0 < Sims.size();) {
    const int32_t nBatch = static_cast<int32_t>(std::min<int64_t>(nBatchMax, static_cast<int64_t>(Sims.size() - k0)));
    const ScanLayout layout =
        FixedPeriod > 0.0 ? MAKE_FIXED_PERIOD_LAYOUT(nBatch * iTwindow, iTwindow, iTwindow, FixedPeriod)
                          : MAKE_SCAN_LAYOUT(nBatch * iTwindow, nPeriods, iTwindow, iTwindow);
    Catalogue.resize(static_cast<size_t>(nBatch) * static_cast<size_t>(iTwindow));
    List.clear();
    for (int32_t k = 0; k < nBatch; ++k) {
      make(Sims[k0 + k], Catalogue.data() + static_cast<size_t>(k) * iTwindow, Work);
      for (int64_t c = First[k0 + k]; c < First[k0 + k + 1]; ++c) {
        // With a period chosen beforehand every node is that one period.
        List.push_back(static_cast<int64_t>(k) * layout.nPeriods + (FixedPeriod > 0.0 ? 0 : Nodes[c]));
      }
    }
    Values.resize(List.size());
    const ListProgress onDone = [&progress](int64_t nDone) { SHOW_PROGRESS(progress, nDone); };
    SEARCH_FAST_LIST(layout, Catalogue.data(), List.data(), static_cast<int64_t>(List.size()), Values.data(),
                     ENGINE_BEST(), nWorkers, onDone);
    size_t i = 0;
    for (int32_t k = 0; k < nBatch; ++k) {
      for (int64_t c = First[k0 + k]; c < First[k0 + k + 1]; ++c, ++i) {
        float& cell = Cells[static_cast<size_t>(Sims[k0 + k] * nPeriods + Nodes[c])];
        if (!(cell == Values[i])) ++counts.nChanged;
        cell = Values[i];
      }
    }
    ADVANCE_PROGRESS(progress, static_cast<int64_t>(List.size()));
    k0 += static_cast<size_t>(nBatch);
  }
  END_PROGRESS(progress);
  return counts;
}
