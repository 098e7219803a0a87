// The scheduler that runs many searches side by side: every lane of a worker keeps its
// own amplitude and phase search records (the same golden-section steps as FIND_AFI and
// FIND_FI; the phase records of all lanes field by field, so that the kernel steps them
// at once), all lanes of a worker make one FUNCTI pass together, and a lane whose search
// ends takes the next search in scan order, or the next of a given list.
#include "scheduler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "dispatch.h"
#include "engine.h"
#include "error_bounds.h"
#include "storage.h"

namespace {

// Lane tables (3 doubles per event and lane) are kept while all workers' together fit in
// TABLE_BYTES_SHARED, or each worker's in TABLE_BYTES_OWN. Tables of a megabyte stay in a
// core's own cache. Larger ones are read from the cache the cores share on every pass:
// two workers' 3.8 MB each (a window of 10,000 events) still beat taking each cosine
// directly, twice that loses, and more workers share the same cache. Longer windows
// take their cosines directly from the times.
constexpr uint64_t TABLE_BYTES_OWN = 1u << 20;
constexpr uint64_t TABLE_BYTES_SHARED = 8u << 20;

// The kinds without a vector kernel step their lanes' records one by one.
uint32_t FEED_PLAIN(GoldenLanes& g, const float* value, uint32_t busy) {
  uint32_t ended = 0;
  for (uint32_t rest = busy; rest != 0; rest &= rest - 1) {
    const int l = __builtin_ctz(rest);
    GoldenSearch s = GOLDEN_LANE_GET(g, l);
    if (!GOLDEN_FEED(s, value[l])) ended |= 1u << l;
    GOLDEN_LANE_PUT(g, l, s);
  }
  return ended;
}

// The storage of one worker: the one formula that both the storage check and the
// allocation use.
struct WorkerStorage {
  uint64_t nRows, nTd, nTimeRows, nScratch;
  uint64_t BYTES() const {
    return (nRows + 8 + nTd) * sizeof(double) + (nTimeRows + nScratch) * sizeof(float);
  }
};
WorkerStorage WORKER_STORAGE(const KernelInfo& kernel, int32_t nTimes, bool bTables) {
  const uint64_t n = static_cast<uint64_t>(nTimes);
  const uint64_t W = static_cast<uint64_t>(kernel.nLanes);
  if (kernel.Pass == nullptr) return WorkerStorage{0, 0, 0, n};
  if (bTables) return WorkerStorage{n * 3 * W, n * 4 + 32, 0, n};
  return WorkerStorage{0, 0, n * W, n};
}

// The times of lane a's search, contiguous: its window, normalised (kept while the next
// lane asks for the same one), or the worker's given times.
const float* LANE_TIMES(Worker& W, const Lane& a) {
  if (W.Layout == nullptr) return W.Times;
  if (W.iScratchWindow != a.iWindow) {
    NORMALISE_WINDOW(*W.Layout, W.EventTimes, static_cast<int64_t>(a.iWindow) + 1, W.Scratch.get());
    W.iScratchWindow = a.iWindow;
  }
  return W.Scratch.get();
}

// FUNCTI_HEAD on an interval of float length T: its T is then T itself, as FUNCTI's.
float PLAIN_HEAD(float A, float FI, float Omega, int32_t nTimes, float T) {
  return FUNCTI_HEAD(A, FI, Omega, nTimes, T, 0.0f);
}

}  // namespace

// Lane l of the records as a GoldenSearch, and back.
GoldenSearch GOLDEN_LANE_GET(const GoldenLanes& g, int l) {
  GoldenSearch s;
  s.a = g.a[l];
  s.b = g.b[l];
  s.L = g.L[l];
  s.x1 = g.x1[l];
  s.x2 = g.x2[l];
  s.f1 = g.f1[l];
  s.f2 = g.f2[l];
  s.Trial = g.Trial[l];
  s.iPending = (g.Pending1 >> l) & 1u ? 1 : (g.Pending2 >> l) & 1u ? 2 : 3;
  s.bKeep1 = (g.Keep1 >> l) & 1u;
  s.bKeep2 = (g.Keep2 >> l) & 1u;
  return s;
}

void GOLDEN_LANE_PUT(GoldenLanes& g, int l, const GoldenSearch& s) {
  g.a[l] = s.a;
  g.b[l] = s.b;
  g.L[l] = s.L;
  g.x1[l] = s.x1;
  g.x2[l] = s.x2;
  g.f1[l] = s.f1;
  g.f2[l] = s.f2;
  g.Trial[l] = s.Trial;
  const uint32_t bit = 1u << l;
  const auto SET = [bit](uint32_t& mask, bool b) { mask = b ? mask | bit : mask & ~bit; };
  SET(g.Pending1, s.iPending == 1);
  SET(g.Pending2, s.iPending == 2);
  SET(g.Pending3, s.iPending == 3);
  SET(g.Keep1, s.bKeep1);
  SET(g.Keep2, s.bKeep2);
}

KernelInfo KERNEL_PORTABLE() { return KernelInfo{1, nullptr, 0, nullptr, nullptr, nullptr, FEED_PLAIN}; }

bool USE_TABLES(const KernelInfo& kernel, int32_t nTimes, EngineTables mode, int nWorkers) {
  if (kernel.Pass == nullptr || mode == TABLES_NEVER) return false;
  const uint64_t bytes = static_cast<uint64_t>(nTimes) * 3 * static_cast<uint64_t>(kernel.nLanes) * sizeof(double);
  return mode == TABLES_ALWAYS || bytes <= std::max(TABLE_BYTES_OWN, TABLE_BYTES_SHARED / nWorkers);
}

void ALLOCATE_WORKER(Worker& W, const KernelInfo& kernel, int32_t nTimes, bool bTables) {
  const WorkerStorage sizes = WORKER_STORAGE(kernel, nTimes, bTables);
  W.Kernel = kernel;
  W.bTables = bTables;
  W.nLanesUsed = kernel.nLanes;
  W.nTimes = nTimes;
  W.Scratch.reset(new float[sizes.nScratch]);
  if (sizes.nRows > 0) W.Rows.ALLOCATE(sizes.nRows);
  if (sizes.nTd > 0) W.Td.reset(new double[sizes.nTd]);
  if (sizes.nTimeRows > 0) W.TimeRows.reset(new float[sizes.nTimeRows]());
}

void LOAD_LANE(Worker& W, int l, int32_t iWindow, float Omega) {
  Lane& a = W.Lanes[l];
  a.iWindow = iWindow;
  a.Omega = Omega;
  const int32_t n = W.nTimes;
  const float* Times = LANE_TIMES(W, a);
  a.TLast = Times[n - 1];
  a.T = static_cast<float>(static_cast<double>(a.TLast) - static_cast<double>(W.T0));
  if (W.Kernel.Pass == nullptr) return;
  const double dT0 = W.T0;
  double TdMax = 0.0;
  bool bFinite = true;
  double* Td = W.Td.get();
  for (int32_t i = 0; i < n; ++i) {
    const double td = static_cast<double>(Times[i]) - dT0;
    if (W.bTables) Td[i] = td;
    bFinite = bFinite && std::isfinite(td);
    TdMax = std::max(TdMax, std::fabs(td));
  }
  a.Reach = LANE_REACH(a.Omega, bFinite ? TdMax : std::nan(""));
  W.Pass.Omega[l] = a.Omega;
  W.Pass.T0[l] = W.T0;
  W.Pass.T[l] = a.T;
  if (!W.bTables) {
    float* column = W.TimeRows.get() + l;
    const int nLanes = W.Kernel.nLanes;
    for (int32_t i = 0; i < n; ++i) column[static_cast<size_t>(i) * nLanes] = Times[i];
  } else if (LANE_FAST(0.0, 0.0, a.Reach)) {
    W.Kernel.Prepare(Td, n, a.Omega, W.Rows.Data, W.Kernel.nLanes, l, Td + n);
  }
}

void SET_AMPLITUDE(Worker& W, int l, float A, double FIMax) {
  Lane& a = W.Lanes[l];
  W.Pass.A[l] = A;
  const uint32_t bit = 1u << l;
  const bool bFast = W.Kernel.Pass != nullptr && LANE_FAST(A, FIMax, a.Reach);
  W.FastLanes = bFast ? W.FastLanes | bit : W.FastLanes & ~bit;
  if (bFast && a.BoundA != A) {
    a.BoundA = A;
    W.Pass.Bound[l] = TERM_BOUND(A);
  }
}

void EVALUATE_LANES(Worker& W, uint32_t busy, const float* FI) {
  const int32_t n = W.nTimes;
  PassLanes& P = W.Pass;
  P.Rows = W.bTables ? W.Rows.Data : nullptr;
  P.TimeRows = W.TimeRows.get();
  P.PlainHead = PLAIN_HEAD;
  P.FI = FI;
  P.nTimes = n;
  P.Active = busy & W.FastLanes;
  P.nRecomputed = 0;
  P.nPlainHeads = 0;
  // Omega, T0 and T stay in P from LOAD_LANE, A and Bound from SET_AMPLITUDE; lanes
  // outside the pass keep the defined values of their last one.
  if (P.Active >> W.Kernel.nFewLanes == 0 && P.Active != 0) {
    W.Kernel.PassFew(P);
  } else if (P.Active != 0) {
    W.Kernel.Pass(P);
  }
  const uint32_t plain = busy & ~P.Active;
  W.Counts.nRecomputed += P.nRecomputed;
  W.Counts.nPlainHeads += P.nPlainHeads;
  W.Counts.nEvaluations += __builtin_popcount(busy);
  W.Counts.nPlainEvaluations += __builtin_popcount(plain);
  for (uint32_t rest = plain; rest != 0; rest &= rest - 1) {
    const int l = __builtin_ctz(rest);
    P.F[l] = FUNCTI(static_cast<float>(P.A[l]), FI[l], W.Lanes[l].Omega, n, LANE_TIMES(W, W.Lanes[l]), W.T0);
  }
}

void ADD_COUNTS(EngineCounts& total, const EngineCounts& part) {
  total.nEvaluations += part.nEvaluations;
  total.nPlainEvaluations += part.nPlainEvaluations;
  total.nRecomputed += part.nRecomputed;
  total.nPlainHeads += part.nPlainHeads;
}

namespace {

// The searches to make are items 0 .. nSearches - 1: every search of the layout in scan
// order (item g is search g), or those of a list (item i is search List[i]). Each item's
// value lands in its own slot of DeltaLogLik, and progress goes by items done in order.
struct Shared {
  const ScanLayout* Layout = nullptr;
  const int64_t* List = nullptr;
  std::vector<float> Omega;  // of each period node
  float* DeltaLogLik = nullptr;
  float* Amplitude = nullptr;  // when set: the amplitude and phase of each search's final value
  float* Phase = nullptr;
  const ScanProgress* OnSearch = nullptr;  // with the scan: each search done, by (m, p)
  const ListProgress* OnItems = nullptr;   // with a list: the number of items done
  int64_t nSearches = 0;
  std::atomic<int64_t> Next{0};
  std::unique_ptr<std::atomic<uint8_t>[]> Done;
  std::atomic<bool> bStop{false};
  std::mutex Mutex;
  std::condition_variable Changed;
};

// A new phase search for lane l at its amplitude search's trial amplitude. Phases stay in
// [0, PHASE_UPPER], so the kernel's domain is decided once per amplitude.
void START_PHASE_SEARCH(Worker& W, int l) {
  GoldenSearch phase;
  GOLDEN_START(phase, PHASE_UPPER);
  GOLDEN_LANE_PUT(W.Phase, l, phase);
  SET_AMPLITUDE(W, l, W.Lanes[l].Amp.Trial, PHASE_UPPER);
}

void START_SEARCH(const Shared& S, Worker& W, int l, int64_t i) {
  const int32_t nPeriods = S.Layout->nPeriods;
  const int64_t g = S.List != nullptr ? S.List[i] : i;
  Lane& a = W.Lanes[l];
  a.g = i;
  LOAD_LANE(W, l, static_cast<int32_t>(g / nPeriods), S.Omega[g % nPeriods]);
  GOLDEN_START(a.Amp, AMPLITUDE_UPPER);
  START_PHASE_SEARCH(W, l);
}

// The final value was taken at the amplitude search's final midpoint (its Trial) and the
// phase search's (the lane's phase Trial): the A and FI that FIND_AFI leaves.
void FINISH_SEARCH(Shared& S, Worker& W, int l, float value) {
  Lane& a = W.Lanes[l];
  S.DeltaLogLik[a.g] = value;
  if (S.Amplitude != nullptr) S.Amplitude[a.g] = a.Amp.Trial;
  if (S.Phase != nullptr) S.Phase[a.g] = W.Phase.Trial[l];
  S.Done[a.g].store(1, std::memory_order_release);
  a.g = -1;
  { std::lock_guard<std::mutex> lock(S.Mutex); }
  S.Changed.notify_all();
}

// Reports, in item order, every item done since the last report.
void REPORT(Shared& S, int64_t& nReported) {
  const int32_t nPeriods = S.Layout->nPeriods;
  const int64_t nBefore = nReported;
  while (nReported < S.nSearches && S.Done[nReported].load(std::memory_order_acquire)) {
    const int32_t m = static_cast<int32_t>(nReported / nPeriods) + 1;
    const int32_t p = static_cast<int32_t>(nReported % nPeriods) + 1;
    ++nReported;
    if (S.OnSearch != nullptr && *S.OnSearch) (*S.OnSearch)(m, p);
  }
  if (nReported != nBefore && S.OnItems != nullptr && *S.OnItems) (*S.OnItems)(nReported);
}

// One worker's share: lanes take items in order until none is left. After each pass the
// kernel steps every lane's phase search at once; a lane whose phase search has ended
// steps its amplitude search (FIND_AFI's loop around FIND_FI's). The calling thread
// passes nReported and reports between its passes.
void WORK(Shared& S, Worker& W, int64_t* nReported) {
  bool bDrained = false;
  uint32_t busy = 0;
  const uint32_t lanes = (1u << W.nLanesUsed) - 1u;
  while (!S.bStop.load(std::memory_order_relaxed)) {
    for (uint32_t idle = lanes & ~busy; idle != 0 && !bDrained; idle &= idle - 1) {
      const int64_t g = S.Next.fetch_add(1, std::memory_order_relaxed);
      if (g < S.nSearches) {
        const int l = __builtin_ctz(idle);
        START_SEARCH(S, W, l, g);
        busy |= 1u << l;
      } else {
        bDrained = true;
      }
    }
    if (busy == 0) break;
    EVALUATE_LANES(W, busy, W.Phase.Trial);
    const float* value = W.Pass.F;
    for (uint32_t ended = W.Kernel.Feed(W.Phase, value, busy); ended != 0; ended &= ended - 1) {
      const int l = __builtin_ctz(ended);
      Lane& a = W.Lanes[l];
      if (GOLDEN_FEED(a.Amp, value[l])) {
        START_PHASE_SEARCH(W, l);
      } else {
        FINISH_SEARCH(S, W, l, value[l]);
        busy &= ~(1u << l);
      }
    }
    if (nReported != nullptr) REPORT(S, *nReported);
  }
}

}  // namespace

void SEARCH_FAST(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik, const ScanProgress& progress,
                 EngineKind kind, int nThreads) {
  SEARCH_FAST_COUNTED(layout, EventTimes, DeltaLogLik, progress, kind, nThreads, nullptr, TABLES_AUTO);
}

void SEARCH_FAST_FIT(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik, float* Amplitude,
                     float* Phase, const ScanProgress& progress, EngineKind kind, int nThreads) {
  SEARCH_FAST_COUNTED(layout, EventTimes, DeltaLogLik, progress, kind, nThreads, nullptr, TABLES_AUTO, Amplitude,
                      Phase);
}

SearchEngine FAST_SEARCH_ENGINE(EngineKind kind, int nThreads) {
  return [kind, nThreads](const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik,
                          const ScanProgress& progress) {
    SEARCH_FAST(layout, EventTimes, DeltaLogLik, progress, kind, nThreads);
  };
}

SearchEngine FAST_SEARCH_ENGINE() { return FAST_SEARCH_ENGINE(ENGINE_BEST(), ENGINE_THREADS()); }

namespace {

// Makes S's items (S.nSearches of them, at least one) on the workers: storage first, then
// the threads, the calling thread working and reporting too.
void RUN_SEARCHES(Shared& S, const float* EventTimes, EngineKind kind, int nThreads, EngineCounts* counts,
                  EngineTables tables) {
  const ScanLayout& layout = *S.Layout;
  const KernelInfo kernel = KERNEL_OF(kind);

  // All storage first, so that a shortage is reported before any search starts.
  // A scan of fewer searches than all workers' lanes is spread evenly over the workers: a
  // pass costs nearly as much for one busy lane as for all of them (PassFew saves only
  // where every busy lane sits in the first register).
  const int nWorkers = static_cast<int>(std::min<int64_t>(std::max(nThreads, 1), S.nSearches));
  const bool bTables = USE_TABLES(kernel, layout.iTwindow, tables, nWorkers);
  const int64_t nShare = (S.nSearches + nWorkers - 1) / nWorkers;
  const char* const WORK_TABLES = "the search engine's work tables";
  CHECK_STORAGE(static_cast<uint64_t>(S.nSearches) * sizeof(S.Done[0]) +
                    static_cast<uint64_t>(layout.nPeriods) * sizeof(float) +
                    static_cast<uint64_t>(nWorkers) * (sizeof(Worker) + WORKER_STORAGE(kernel, layout.iTwindow, bTables).BYTES()),
                WORK_TABLES);
  std::vector<Worker> workers;
  {
    const StoragePurpose purpose(WORK_TABLES);
    S.Omega.resize(static_cast<size_t>(layout.nPeriods));
    for (int64_t p = 1; p <= layout.nPeriods; ++p) S.Omega[p - 1] = NODE_OMEGA(layout, p);
    S.Done.reset(new std::atomic<uint8_t>[S.nSearches]);
    for (int64_t g = 0; g < S.nSearches; ++g) S.Done[g].store(0, std::memory_order_relaxed);
    workers.resize(nWorkers);
    for (Worker& W : workers) {
      ALLOCATE_WORKER(W, kernel, layout.iTwindow, bTables);
      W.nLanesUsed = static_cast<int>(std::min<int64_t>(kernel.nLanes, nShare));
      W.Layout = &layout;
      W.EventTimes = EventTimes;
    }
  }
  std::vector<std::thread> threads;
  threads.reserve(nWorkers - 1);

  const auto JOIN = [&threads]() {
    for (std::thread& t : threads) t.join();
    threads.clear();
  };
  int64_t nReported = 0;
  try {
    for (int t = 1; t < nWorkers; ++t) {
      try {
        threads.emplace_back(WORK, std::ref(S), std::ref(workers[t]), nullptr);
      } catch (const std::exception&) {
        break;  // fewer threads: the calling thread and those started share the work
      }
    }
    WORK(S, workers[0], &nReported);
    while (true) {
      REPORT(S, nReported);
      if (nReported >= S.nSearches) break;
      std::unique_lock<std::mutex> lock(S.Mutex);
      S.Changed.wait_for(lock, std::chrono::milliseconds(100),
                         [&] { return S.Done[nReported].load(std::memory_order_acquire) != 0; });
    }
  } catch (...) {
    S.bStop.store(true);
    JOIN();
    throw;
  }
  JOIN();
  if (counts != nullptr) {
    for (const Worker& W : workers) ADD_COUNTS(*counts, W.Counts);
  }
}

}  // namespace

void SEARCH_FAST_COUNTED(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik,
                         const ScanProgress& progress, EngineKind kind, int nThreads, EngineCounts* counts,
                         EngineTables tables, float* Amplitude, float* Phase) {
  Shared S;
  S.Layout = &layout;
  S.DeltaLogLik = DeltaLogLik;
  S.Amplitude = Amplitude;
  S.Phase = Phase;
  S.OnSearch = &progress;
  S.nSearches = SEARCH_COUNT(layout);
  if (S.nSearches <= 0) return;
  RUN_SEARCHES(S, EventTimes, kind, nThreads, counts, tables);
}

void SEARCH_FAST_LIST(const ScanLayout& layout, const float* EventTimes, const int64_t* Searches, int64_t nSearches,
                      float* Values, EngineKind kind, int nThreads, const ListProgress& progress) {
  if (nSearches <= 0) return;
  Shared S;
  S.Layout = &layout;
  S.List = Searches;
  S.DeltaLogLik = Values;
  S.OnItems = &progress;
  S.nSearches = nSearches;
  RUN_SEARCHES(S, EventTimes, kind, nThreads, nullptr, TABLES_AUTO);
}