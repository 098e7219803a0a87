#include "simulate.h"

#include <algorithm>
#include <functional>

#include "null_scan.h"
#include "null_windows.h"
#include "storage.h"

namespace {

// A batch holds about this many events: few enough to keep the catalogue small, many
// enough that every thread of the engine has searches to take.
constexpr int64_t BATCH_EVENTS = int64_t{1} << 20;

int32_t BATCH_WINDOWS(int64_t nLeft, int32_t iTwindow) {
  const int64_t n = std::max<int64_t>(1, BATCH_EVENTS / iTwindow);
  return static_cast<int32_t>(std::min(n, nLeft));
}

void TAKE_CELLS(int64_t nSimulations, int32_t nPeriods, std::vector<float>& Cells) {
  const uint64_t nCells = static_cast<uint64_t>(nSimulations) * static_cast<uint64_t>(nPeriods);
  TAKE_STORAGE(Cells, nCells, "the simulated increments");
}

// Makes windows iFirst .. iFirst + nBatch - 1 of a null, side by side in Catalogue.
typedef std::function<void(int64_t iFirst, int32_t nBatch, float* Catalogue, std::vector<double>& Work)> MakeWindows;

// Makes and scans the nSimulations windows of a null in batches; Cells receives their
// increments, window by window.
void SIMULATE_IN_BATCHES(const MakeWindows& make, int64_t nSimulations, int32_t iTwindow, int32_t nPeriods,
                         const SearchEngine& engine, std::vector<float>& Cells, Progress& progress,
                         double FixedPeriod) {
  TAKE_CELLS(nSimulations, nPeriods, Cells);
  std::vector<float> Catalogue;
  std::vector<double> Work;
  for (int64_t iFirst = 0; iFirst < nSimulations;) {
    const int32_t nBatch = BATCH_WINDOWS(nSimulations - iFirst, iTwindow);
    Catalogue.resize(static_cast<size_t>(nBatch) * static_cast<size_t>(iTwindow));
    make(iFirst, nBatch, Catalogue.data(), Work);
    SCAN_NULL_WINDOWS(engine, Catalogue, nBatch, iTwindow, nPeriods, Cells.data() + iFirst * nPeriods, progress,
                      FixedPeriod);
    iFirst += nBatch;
  }
}

}  // namespace

void SIMULATE_POISSON_NULL(uint64_t iSeed, int64_t nSimulations, int32_t iTwindow, int32_t nPeriods,
                           const SearchEngine& engine, std::vector<float>& Cells, Progress& progress,
                           double FixedPeriod) {
  const MakeWindows make = [&](int64_t iFirst, int32_t nBatch, float* Catalogue, std::vector<double>& Work) {
    MAKE_POISSON_WINDOWS(iSeed, iFirst, nBatch, iTwindow, Catalogue, Work);
  };
  SIMULATE_IN_BATCHES(make, nSimulations, iTwindow, nPeriods, engine, Cells, progress, FixedPeriod);
}

void SIMULATE_INTERVALS_NULL(uint64_t iSeed, int64_t iWindow, int64_t nSimulations, const float* WindowTimes,
                             int32_t iTwindow, int32_t nPeriods, const SearchEngine& engine,
                             std::vector<float>& Cells, Progress& progress, double FixedPeriod) {
  const MakeWindows make = [&](int64_t iFirst, int32_t nBatch, float* Catalogue, std::vector<double>& Work) {
    MAKE_INTERVAL_SURROGATES(iSeed, iWindow, nSimulations, iFirst, nBatch, iTwindow, WindowTimes, Catalogue, Work);
  };
  SIMULATE_IN_BATCHES(make, nSimulations, iTwindow, nPeriods, engine, Cells, progress, FixedPeriod);
}

double EVENT_PASSES(double nWindows, int32_t nPeriods, int32_t iTwindow) {
  return nWindows * static_cast<double>(nPeriods) * static_cast<double>(iTwindow) * 1136.0;
}
