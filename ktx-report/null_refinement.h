// The exact engine's word on the null cells that decide a verdict. The moment engine's
// increments lie within a few millionths of the exact engine's, so a null cell can fall
// on the other side of an observed value than the exact one only when it lies that close
// to it. Those cells are searched again on the exact engine, and so is every cell that
// could be the largest of a null window whose largest cell lies that close to an observed
// value; every comparison of an observed value with a null cell or a window's largest
// cell is then the exact engine's (the bound, MOMENT_AGREEMENT, is measured in README.md).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "progress.h"

// Makes simulation s's window (iTwindow times from 0) in Times, as the simulations did.
typedef std::function<void(int64_t s, float* Times, std::vector<double>& Work)> MakeWindow;

struct RefineCounts {
  int64_t nCells = 0;    // null cells searched again
  int64_t nChanged = 0;  // of them, those whose value the exact engine changed
  int64_t nBeyond = 0;   // cells that decide a comparison but lay beyond the share searched
};

// At most this share of a null's cells is searched again. Where the observed values are
// many (a long catalogue's grid), nearly every null cell lies within the margin of one of
// them, and searching them all would cost the exact engine's whole null. Beyond the share
// the cells that could be a null window's largest come first, then the cells nearest an
// observed value; the rest keep the moment engine's values, each within the margin of
// the exact one, so a probability can differ from the exact engine's by a few 1 / (M + 1).
constexpr double REFINE_SHARE_MAX = 0.1;
// A small null's cells are cheap: this many may always be searched again.
constexpr int64_t REFINE_CELLS_FREE = 1000;

// Cells holds nSimulations x nPeriods moment increments (simulation-major) of windows
// of iTwindow events over the period nodes of nPeriods (with FixedPeriod positive, the
// one node at that dimensionless period); Observed the nObserved values they are judged
// against (not-a-number values are ignored). Searches every cell that decides a
// comparison again on the exact engine (the fastest kind, as the simulations' exact
// scans) on nThreads threads of this process (0: every core of the rank), and puts its
// value in Cells: at most ShareMax of the cells (REFINE_SHARE_MAX), or nFree if more. In a
// run of several ranks it runs on rank 0 alone: its values do not depend on where they
// are searched.
RefineCounts REFINE_NULL_CELLS(const MakeWindow& make, int64_t nSimulations, int32_t iTwindow, int32_t nPeriods,
                               const float* Observed, size_t nObserved, int nThreads, std::vector<float>& Cells,
                               Progress& progress, double FixedPeriod = 0.0, double ShareMax = REFINE_SHARE_MAX,
                               int64_t nFree = REFINE_CELLS_FREE);
