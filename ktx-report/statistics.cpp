/*
 * Builds the sorted tables of a null distribution from simulated increments and answers questions
 * from them. MAKE_NULL_TABLE sorts the pooled cells, each window's maximum and, when asked, each
 * node's cells, all ascending. PROBABILITY_OF_REACHING binary-searches any of these vectors.
 * LEVEL_OF counts ranks from their top end, using RANKS_WITHIN so that a level and the
 * probabilities agree at its edge.
 */
#include "statistics.h"

#include <algorithm>
#include <cmath>

#include "storage.h"

void MAKE_NULL_TABLE(const std::vector<float>& Cells, int64_t nSimulations, int32_t nPeriods, NullTable& table,
                     bool bPerNode) {
  table.nSimulations = nSimulations;
  table.CellsSorted.clear();
  CHECK_STORAGE(static_cast<uint64_t>(Cells.size()) * sizeof(float), "the null distribution");
  table.CellsSorted.reserve(Cells.size());
  table.MaximaSorted.assign(static_cast<size_t>(nSimulations), 0.0f);
  for (int64_t i = 0; i < nSimulations; ++i) {
    // A window whose every cell is NaN keeps -INFINITY as its maximum, so it sorts first and
    // reaches no level.
    float Max = -INFINITY;
    for (int32_t p = 0; p < nPeriods; ++p) {
      const float v = Cells[static_cast<size_t>(i * nPeriods + p)];
      if (std::isnan(v)) continue;
      table.CellsSorted.push_back(v);
      Max = std::max(Max, v);
    }
    table.MaximaSorted[static_cast<size_t>(i)] = Max;
  }
  std::sort(table.CellsSorted.begin(), table.CellsSorted.end());
  std::sort(table.MaximaSorted.begin(), table.MaximaSorted.end());
  table.NodeCellsSorted.clear();
  if (!bPerNode) return;
  table.NodeCellsSorted.resize(static_cast<size_t>(nPeriods));
  for (int32_t p = 0; p < nPeriods; ++p) {
    std::vector<float>& Node = table.NodeCellsSorted[p];
    Node.reserve(static_cast<size_t>(nSimulations));
    for (int64_t i = 0; i < nSimulations; ++i) {
      const float v = Cells[static_cast<size_t>(i * nPeriods + p)];
      if (!std::isnan(v)) Node.push_back(v);
    }
    std::sort(Node.begin(), Node.end());
  }
}

bool PROBABILITY_OF_REACHING(const std::vector<float>& Sorted, float v, Probability& prob) {
  if (std::isnan(v)) return false;
  // lower_bound finds the first value not below v, so ties with v count as reaching it. For
  // example, with Sorted {1, 2, 3, 4} and v 2.5, k is 2 and p is 3/5; with v 5, k is 0, p is 1/5,
  // and bBelow is set.
  const auto first = std::lower_bound(Sorted.begin(), Sorted.end(), v);
  const int64_t k = Sorted.end() - first;
  const int64_t M = static_cast<int64_t>(Sorted.size());
  prob.p = static_cast<double>(k + 1) / static_cast<double>(M + 1);
  prob.bBelow = k == 0;
  return true;
}

int64_t RANKS_WITHIN(int64_t nValues, double alpha) {
  const double d = static_cast<double>(nValues + 1);
  // For example, with nValues 999 and alpha 0.05, d is 1000 and k is 50.
  int64_t k = static_cast<int64_t>(std::floor(alpha * d));
  k = std::max<int64_t>(0, std::min(k, nValues));
  // The product may round across a whole number; the quotient decides.
  while (k > 0 && static_cast<double>(k) / d > alpha) --k;
  while (k < nValues && static_cast<double>(k + 1) / d <= alpha) ++k;
  return k;
}

Level LEVEL_OF(const std::vector<float>& Sorted, double alpha) {
  Level level;
  const int64_t M = static_cast<int64_t>(Sorted.size());
  if (M == 0) return level;
  // The k-th largest value, counted from 1, is Sorted[M - k].
  const auto kth_largest = [&](int64_t k) { return Sorted[static_cast<size_t>(M - std::clamp<int64_t>(k, 1, M))]; };
  const int64_t k = RANKS_WITHIN(M, alpha);
  if (k == 0) {
    level.Value = kth_largest(1);
    level.bResolved = false;
    return level;
  }
  // A value equal to the k-th largest is reached by at least k values, giving a probability of at
  // least (k + 1) / (M + 1), which is above alpha. The next float up is reached by at most k - 1
  // values, giving a probability of at most k / (M + 1).
  level.Value = std::nextafter(kth_largest(k), INFINITY);
  level.bResolved = true;
  // For M 999 and alpha 0.05, s is round(sqrt(47.45)), which is 7. Stderr is then half of the 43rd
  // largest value minus the 57th, with ranks clamped into 1..M near the ends.
  const int64_t s = std::max<int64_t>(1, std::llround(std::sqrt(static_cast<double>(M) * alpha * (1.0 - alpha))));
  level.Stderr = static_cast<float>(0.5 * (static_cast<double>(kth_largest(k - s)) - kth_largest(k + s)));
  return level;
}
