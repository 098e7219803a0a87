#include "simulate.h"

#include <algorithm>
#include <cstring>

#include "null_scan.h"
#include "null_windows.h"
#include "ranks.h"
#include "shared_scan.h"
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

// Which windows a null simulates, in plain values, so that every rank can make its own.
enum NullSourceKind { SOURCE_POISSON = 0, SOURCE_INTERVALS = 1 };
struct NullSource {
  int64_t iKind = SOURCE_POISSON;
  uint64_t iSeed = 1;
  int64_t iWindow = 0;           // the intervals null's observed window (0-based)
  int64_t nSimulations = 0;      // of the whole null: the intervals null's streams count by it
  int32_t iTwindow = 0;
  int32_t nPeriods = 0;
  double FixedPeriod = 0.0;
  const float* WindowTimes = nullptr;  // the intervals null's observed window
};

// Windows iFirst .. iFirst + nBatch - 1 of the null, side by side in Catalogue.
void MAKE_NULL_WINDOWS(const NullSource& n, int64_t iFirst, int32_t nBatch, float* Catalogue,
                       std::vector<double>& Work) {
  if (n.iKind == SOURCE_INTERVALS) {
    MAKE_INTERVAL_SURROGATES(n.iSeed, n.iWindow, n.nSimulations, iFirst, nBatch, n.iTwindow, n.WindowTimes, Catalogue,
                             Work);
  } else {
    MAKE_POISSON_WINDOWS(n.iSeed, iFirst, nBatch, n.iTwindow, Catalogue, Work);
  }
}

// Makes and scans simulations iBegin .. iEnd - 1 of the null in batches; Cells (from
// simulation iBegin's first cell) receives their increments, window by window.
void SIMULATE_RANGE(const NullSource& n, int64_t iBegin, int64_t iEnd, const SearchEngine& engine, float* Cells,
                    Progress& progress) {
  std::vector<float> Catalogue;
  std::vector<double> Work;
  for (int64_t iFirst = iBegin; iFirst < iEnd;) {
    const int32_t nBatch = BATCH_WINDOWS(iEnd - iFirst, n.iTwindow);
    Catalogue.resize(static_cast<size_t>(nBatch) * static_cast<size_t>(n.iTwindow));
    MAKE_NULL_WINDOWS(n, iFirst, nBatch, Catalogue.data(), Work);
    SCAN_NULL_WINDOWS(engine, Catalogue, nBatch, n.iTwindow, n.nPeriods, Cells + (iFirst - iBegin) * n.nPeriods,
                      progress, n.FixedPeriod);
    iFirst += nBatch;
  }
}

// The order that shares a null's simulations among the ranks: its source, and the engine
// each rank scans with (SHARED_SEARCH_ENGINE's tag and threads).
RankOrder NULL_ORDER(const NullSource& n, const SharedSearch& shared) {
  RankOrder order;
  order.iKind = ORDER_NULL_WINDOWS;
  order.Values[0] = n.iKind;
  order.Values[1] = static_cast<int64_t>(n.iSeed);
  order.Values[2] = n.iWindow;
  order.Values[3] = n.nSimulations;
  order.Values[4] = n.iTwindow;
  order.Values[5] = n.nPeriods;
  std::memcpy(&order.Values[6], &n.FixedPeriod, sizeof(double));
  order.Values[7] = shared.Tag * 4096 + shared.nThreads;
  return order;
}

// Makes and scans the nSimulations windows of a null; Cells receives their increments,
// window by window. With the engine shared among ranks, each rank makes and scans its own
// share of the windows (no window travels) and rank 0 gathers the increments.
void SIMULATE_IN_BATCHES(const NullSource& n, const SearchEngine& engine, std::vector<float>& Cells,
                         Progress& progress) {
  TAKE_CELLS(n.nSimulations, n.nPeriods, Cells);
  const SharedSearch* shared = engine.target<SharedSearch>();
  if (shared == nullptr) {
    SIMULATE_RANGE(n, 0, n.nSimulations, engine, Cells.data(), progress);
    return;
  }
  SEND_ORDER(NULL_ORDER(n, *shared));
  if (n.iKind == SOURCE_INTERVALS) BROADCAST_BYTES(const_cast<float*>(n.WindowTimes), n.iTwindow * sizeof(float));
  int64_t iFirst = 0, nCount = 0;
  RANK_SHARE(n.nSimulations, 0, iFirst, nCount);
  SIMULATE_RANGE(n, iFirst, iFirst + nCount, shared->Engine, Cells.data(), progress);
  for (int r = 1; r < RANK_COUNT(); ++r) {
    RANK_SHARE(n.nSimulations, r, iFirst, nCount);
    RECEIVE_FLOATS(r, Cells.data() + iFirst * n.nPeriods, nCount * n.nPeriods);
    ADVANCE_PROGRESS(progress, nCount * n.nPeriods);
  }
  ORDER_DONE();
}

}  // namespace

namespace {

// The sources of the two nulls (nPeriods and FixedPeriod matter only to simulations; a
// window's maker leaves them 0).
NullSource POISSON_SOURCE(uint64_t iSeed, int32_t iTwindow, int32_t nPeriods = 0, double FixedPeriod = 0.0) {
  NullSource n;
  n.iKind = SOURCE_POISSON;
  n.iSeed = iSeed;
  n.iTwindow = iTwindow;
  n.nPeriods = nPeriods;
  n.FixedPeriod = FixedPeriod;
  return n;
}
NullSource INTERVALS_SOURCE(uint64_t iSeed, int64_t iWindow, int64_t nSimulations, const float* WindowTimes,
                            int32_t iTwindow, int32_t nPeriods = 0, double FixedPeriod = 0.0) {
  NullSource n = POISSON_SOURCE(iSeed, iTwindow, nPeriods, FixedPeriod);
  n.iKind = SOURCE_INTERVALS;
  n.iWindow = iWindow;
  n.nSimulations = nSimulations;
  n.WindowTimes = WindowTimes;
  return n;
}

// Simulation s's window of the null, as its simulations make it.
MakeWindow WINDOW_MAKER(const NullSource& n) {
  return [n](int64_t s, float* Times, std::vector<double>& Work) { MAKE_NULL_WINDOWS(n, s, 1, Times, Work); };
}

}  // namespace

void SIMULATE_POISSON_NULL(uint64_t iSeed, int64_t nSimulations, int32_t iTwindow, int32_t nPeriods,
                           const SearchEngine& engine, std::vector<float>& Cells, Progress& progress,
                           double FixedPeriod) {
  NullSource n = POISSON_SOURCE(iSeed, iTwindow, nPeriods, FixedPeriod);
  n.nSimulations = nSimulations;
  SIMULATE_IN_BATCHES(n, engine, Cells, progress);
}

void SIMULATE_INTERVALS_NULL(uint64_t iSeed, int64_t iWindow, int64_t nSimulations, const float* WindowTimes,
                             int32_t iTwindow, int32_t nPeriods, const SearchEngine& engine,
                             std::vector<float>& Cells, Progress& progress, double FixedPeriod) {
  SIMULATE_IN_BATCHES(INTERVALS_SOURCE(iSeed, iWindow, nSimulations, WindowTimes, iTwindow, nPeriods, FixedPeriod),
                      engine, Cells, progress);
}

MakeWindow POISSON_NULL_WINDOW(uint64_t iSeed, int32_t iTwindow) { return WINDOW_MAKER(POISSON_SOURCE(iSeed, iTwindow)); }

MakeWindow INTERVALS_NULL_WINDOW(uint64_t iSeed, int64_t iWindow, int64_t nSimulations, const float* WindowTimes,
                                 int32_t iTwindow) {
  return WINDOW_MAKER(INTERVALS_SOURCE(iSeed, iWindow, nSimulations, WindowTimes, iTwindow));
}

void SERVE_NULL_WINDOWS(const RankOrder& order) {
  NullSource n;
  n.iKind = order.Values[0];
  n.iSeed = static_cast<uint64_t>(order.Values[1]);
  n.iWindow = order.Values[2];
  n.nSimulations = order.Values[3];
  n.iTwindow = static_cast<int32_t>(order.Values[4]);
  n.nPeriods = static_cast<int32_t>(order.Values[5]);
  std::memcpy(&n.FixedPeriod, &order.Values[6], sizeof(double));
  const int64_t Tag = order.Values[7] / 4096, nThreads = order.Values[7] % 4096;
  std::vector<float> WindowTimes;
  if (n.iKind == SOURCE_INTERVALS) {
    TAKE_STORAGE(WindowTimes, static_cast<uint64_t>(n.iTwindow), "a rank's copy of the observed window");
    BROADCAST_BYTES(WindowTimes.data(), n.iTwindow * sizeof(float));
    n.WindowTimes = WindowTimes.data();
  }
  int64_t iFirst = 0, nCount = 0;
  RANK_SHARE(n.nSimulations, RANK(), iFirst, nCount);
  std::vector<float> Cells;
  TAKE_CELLS(nCount, n.nPeriods, Cells);
  Progress quiet;
  SIMULATE_RANGE(n, iFirst, iFirst + nCount, RANK_SIMULATION_ENGINE(static_cast<int>(nThreads), Tag != 0),
                 Cells.data(), quiet);
  SEND_FLOATS(0, Cells.data(), nCount * n.nPeriods);
  ORDER_DONE();
}

double EVENT_PASSES(double nWindows, int32_t nPeriods, int32_t iTwindow) {
  return nWindows * static_cast<double>(nPeriods) * static_cast<double>(iTwindow) * 1136.0;
}
