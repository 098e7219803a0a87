// Dispatch, the lane bound, and the scheduler that runs many searches side by side:
// every lane of a worker keeps its own amplitude and phase search records (the same
// golden-section steps as FIND_AFI and FIND_FI; the phase records of all lanes field by
// field, so that the kernel steps them at once), all lanes of a worker make one FUNCTI
// pass together, and a lane whose search ends takes the next search in scan order.
#include "engine.h"
#include "engine_probe.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "lanes.h"
#include "likelihood.h"
#include "storage.h"

namespace {

// Own errors of the kernels' cosine and logarithm, as derived in kernel_body.h, with
// margin; glibc's documented 1 ulp counted twice.
constexpr double COS_ERROR = 4.0e-15;
constexpr double GLIBC_COS_ERROR = 0x1p-51;
constexpr double LOG_ERROR_ABS_K0 = 1.2e-16;
constexpr double LOG_ERROR_REL_K0 = 2.3e-16;
constexpr double LOG_ERROR_ABS = 3.0e-16;
constexpr double LOG_ERROR_REL = 5.2e-16;
constexpr double GLIBC_LOG_REL = 0x1p-51;
constexpr double LOG_Z0 = 0.703125;

// The kernels' domain: 1 + A cos stays above 2^-24, arguments within 2^24.
constexpr double AMPLITUDE_FAST_MAX = 1.0 - 0x1p-23;
constexpr double ARGUMENT_FAST_MAX = 0x1p24;
constexpr double MARGIN = 1.0 + 0x1p-40;

// Lane tables (3 doubles per event and lane) are kept while all workers' together fit in
// TABLE_BYTES_SHARED, or each worker's in TABLE_BYTES_OWN. Tables of a megabyte stay in a
// core's own cache. Larger ones are read from the cache the cores share on every pass:
// two workers' 3.8 MB each (a window of 10,000 events) still beat taking each cosine
// directly, twice that loses, and more workers share the same cache. Longer windows
// take their cosines directly from the times.
constexpr uint64_t TABLE_BYTES_OWN = 1u << 20;
constexpr uint64_t TABLE_BYTES_SHARED = 8u << 20;

// How far a search's arguments (Times(i) - T0) * Omega reach from 0, given TdMax =
// max |Times(i) - T0| (not a number if any time is not finite), widened for the rounding;
// not a number, or infinite, where they are not all finite.
double LANE_REACH(double Omega, double TdMax) {
  if (!std::isfinite(Omega) || !std::isfinite(TdMax)) return std::nan("");
  return TdMax * std::fabs(Omega) * MARGIN;
}

// Whether a lane of the given reach may take the vector kernel at amplitude A and phase
// FI: amplitude in [0, 1 - 2^-23] (so that 1 + A cos stays above 2^-24), every argument
// (Times(i) - T0) * Omega + FI within 2^24.
bool LANE_FAST(double A, double FI, double Reach) {
  if (!(A >= 0.0 && A <= AMPLITUDE_FAST_MAX)) return false;
  return (Reach + std::fabs(FI)) * MARGIN <= ARGUMENT_FAST_MAX;
}

}  // namespace

// The bound B' of kernel_body.h for a lane of amplitude A in [0, AMPLITUDE_FAST_MAX].
// With c_f the kernel's cosine and c_g glibc's, u_f = fl(1 + A c_f) (one fused rounding)
// and u_ref = fl(1 + fl(A c_g)), both lie in [uMin, uMax] (|c| <= 1 + 1e-15; MARGIN's
// 2^-40 exceeds every rounding of these few operations by far). Then
//   |t_f - t_ref| <= |LOG(u_f) - log u_f|            own logarithm
//                  + |log u_f - log u_ref|           <= D / uMin
//                  + |log u_ref - glibc log u_ref|   <= 2^-51 Lmax
// with Lmax >= |log u| on [uMin, uMax] and
//   D = A (COS_ERROR + GLIBC_COS_ERROR)              the two cosines
//     + 2^-53 A (1 + 2^-52)                          FUNCTI's rounding of A cos
//     + 2^-53 uMax + 2^-53 uMax                      FUNCTI's 1 + ..., the fused step
// That is E; the kernel needs B' = E + 2^-53 (|t_f|max + E), |t_f| <= Lmax + own error.
// A = 0 gives u = 1 exactly on both sides and both logarithms 0: B' = 0.
double TERM_BOUND(double A) {
  if (A == 0.0) return 0.0;
  const double uMax = (1.0 + A * MARGIN) * MARGIN;
  const double uMin = (1.0 - A * MARGIN) / MARGIN;
  const double Lmax = std::max(-std::log(uMin), std::log(uMax)) * MARGIN;
  const bool bExponentZero = uMin >= LOG_Z0 * MARGIN && uMax * MARGIN <= 2.0 * LOG_Z0;
  const double ownLog = bExponentZero ? LOG_ERROR_ABS_K0 + LOG_ERROR_REL_K0 * Lmax
                                      : LOG_ERROR_ABS + LOG_ERROR_REL * Lmax;
  const double D = (A * (COS_ERROR + GLIBC_COS_ERROR) + 0x1p-53 * A * (1.0 + 0x1p-52) + 0x1p-52 * uMax) * MARGIN;
  const double E = (ownLog + GLIBC_LOG_REL * Lmax + D / uMin) * MARGIN;
  return (E + 0x1p-53 * (Lmax + ownLog + E)) * MARGIN;
}

bool ENGINE_SUPPORTED(EngineKind kind) {
  switch (kind) {
    case ENGINE_PORTABLE:
      return true;
#if defined(TOLVARAN_ENGINE_X86)
    case ENGINE_AVX2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case ENGINE_AVX512:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512vl");
#endif
    default:
      return false;
  }
}

EngineKind ENGINE_BEST() {
  static const EngineKind best = ENGINE_SUPPORTED(ENGINE_AVX512) ? ENGINE_AVX512
                                 : ENGINE_SUPPORTED(ENGINE_AVX2) ? ENGINE_AVX2
                                                                 : ENGINE_PORTABLE;
  return best;
}

int ENGINE_THREADS() {
  const unsigned n = std::thread::hardware_concurrency();
  return n < 1 ? 1 : static_cast<int>(std::min(n, 1024u));
}

namespace {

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

// The kernel of a kind; the portable kind (and one the processor does not run) has none.
KernelInfo KERNEL_OF(EngineKind kind) {
  switch (ENGINE_SUPPORTED(kind) ? kind : ENGINE_PORTABLE) {
#if defined(TOLVARAN_ENGINE_X86)
    case ENGINE_AVX512:
      return KERNEL_AVX512();
    case ENGINE_AVX2:
      return KERNEL_AVX2();
#endif
    default:
      return KernelInfo{1, nullptr, 0, nullptr, nullptr, nullptr, FEED_PLAIN};
  }
}

// Doubles on a 64-byte boundary, so that a row of lanes is one or two aligned lines. They
// start at zero, so that the rows of lanes that hold no search are defined values.
struct AlignedDoubles {
  std::unique_ptr<double[]> Store;
  double* Data = nullptr;
  void ALLOCATE(size_t n) {
    Store.reset(new double[n + 8]());
    const uintptr_t p = reinterpret_cast<uintptr_t>(Store.get());
    Data = reinterpret_cast<double*>((p + 63) & ~uintptr_t(63));
  }
};

struct Lane {
  int64_t g = -1;        // search index in scan order; -1 while idle
  int32_t iWindow = -1;  // window (0-based) of the lane's search
  float Omega = 0.0f;
  float TLast = 0.0f;    // the last of the lane's times
  float T = 0.0f;        // FUNCTI's T: TLast - T0, rounded to float
  double Reach = 0.0;    // LANE_REACH of the lane's search
  GoldenSearch Amp;      // the amplitude search; the phase search's record is in the worker's GoldenLanes
  float BoundA = -1.0f;  // the amplitude whose TERM_BOUND the pass's Bound holds
};

// One worker's lanes and tables. Its lanes' times are the scan's windows (Layout and
// EventTimes set: each normalised, so T0 = 0) or one given set (Times and T0).
struct Worker {
  KernelInfo Kernel{1, nullptr, 0, nullptr, nullptr, nullptr, nullptr};
  bool bTables = false;  // the kernel works from tables (Rows), else from the times (TimeRows)
  int nLanesUsed = 1;   // of the kernel's lanes, this worker fills at most so many
  int32_t nTimes = 0;
  float T0 = 0.0f;
  const ScanLayout* Layout = nullptr;
  const float* EventTimes = nullptr;
  const float* Times = nullptr;
  AlignedDoubles Rows;               // nTimes rows of 3 nLanes doubles (with tables)
  std::unique_ptr<double[]> Td;      // one lane's times less T0, and the preparation's work
  std::unique_ptr<float[]> TimeRows;  // nTimes rows of nLanes floats (vector kinds without tables)
  std::unique_ptr<float[]> Scratch;  // one normalised window
  int32_t iScratchWindow = -1;
  Lane Lanes[LANES_MAX];
  GoldenLanes Phase{};   // the lanes' phase searches
  uint32_t FastLanes = 0;  // lanes the kernel may take at their amplitude (LANE_FAST)
  PassLanes Pass{};
  EngineCounts Counts;
};

// Whether nWorkers workers of the kernel keep tables for windows of nTimes events: while
// they fit the limits above, unless the mode says otherwise.
bool USE_TABLES(const KernelInfo& kernel, int32_t nTimes, EngineTables mode, int nWorkers) {
  if (kernel.Pass == nullptr || mode == TABLES_NEVER) return false;
  const uint64_t bytes = static_cast<uint64_t>(nTimes) * 3 * static_cast<uint64_t>(kernel.nLanes) * sizeof(double);
  return mode == TABLES_ALWAYS || bytes <= std::max(TABLE_BYTES_OWN, TABLE_BYTES_SHARED / nWorkers);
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

// Takes a worker's storage; the caller has checked it (WORKER_STORAGE) and named it.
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

// Gives lane l a search of angular frequency Omega over the times of window iWindow (any
// value when the worker has given times): its last time, its reach, and its table or its
// column of the time rows.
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

// FUNCTI_HEAD on an interval of float length T: its T is then T itself, as FUNCTI's.
float PLAIN_HEAD(float A, float FI, float Omega, int32_t nTimes, float T) {
  return FUNCTI_HEAD(A, FI, Omega, nTimes, T, 0.0f);
}

// Sets lane l's amplitude, after LOAD_LANE: the pass's A and Bound, and whether the kernel
// may take the lane for phases up to FIMax in magnitude.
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

// One FUNCTI evaluation for each lane whose bit is set in busy, at its amplitude
// (SET_AMPLITUDE) and phase FI[l]: W.Pass.F[l] receives exactly FUNCTI's float. Lanes the
// kernel can take make one pass together, their heads computed in the lanes too
// (FUNCTI_HEAD for those the kernel cannot certify); the others are evaluated the plain way.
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

struct Shared {
  const ScanLayout* Layout = nullptr;
  std::vector<float> Omega;  // of each period node
  float* DeltaLogLik = nullptr;
  float* Amplitude = nullptr;  // when set: the amplitude and phase of each search's final value
  float* Phase = nullptr;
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

void START_SEARCH(const Shared& S, Worker& W, int l, int64_t g) {
  const int32_t nPeriods = S.Layout->nPeriods;
  Lane& a = W.Lanes[l];
  a.g = g;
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

// Reports, in scan order, every search done since the last report.
void REPORT(Shared& S, const ScanProgress* progress, int64_t& nReported) {
  const int32_t nPeriods = S.Layout->nPeriods;
  while (nReported < S.nSearches && S.Done[nReported].load(std::memory_order_acquire)) {
    const int32_t m = static_cast<int32_t>(nReported / nPeriods) + 1;
    const int32_t p = static_cast<int32_t>(nReported % nPeriods) + 1;
    ++nReported;
    if (progress != nullptr && *progress) (*progress)(m, p);
  }
}

// One worker's share: lanes take searches in scan order until none is left. After each
// pass the kernel steps every lane's phase search at once; a lane whose phase search has
// ended steps its amplitude search (FIND_AFI's loop around FIND_FI's). The calling thread
// passes progress and reports between its passes.
void WORK(Shared& S, Worker& W, const ScanProgress* progress, int64_t* nReported) {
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
    if (nReported != nullptr) REPORT(S, progress, *nReported);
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

void SEARCH_FAST_COUNTED(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik,
                         const ScanProgress& progress, EngineKind kind, int nThreads, EngineCounts* counts,
                         EngineTables tables, float* Amplitude, float* Phase) {
  Shared S;
  S.Layout = &layout;
  S.DeltaLogLik = DeltaLogLik;
  S.Amplitude = Amplitude;
  S.Phase = Phase;
  const KernelInfo kernel = KERNEL_OF(kind);
  S.nSearches = SEARCH_COUNT(layout);
  if (S.nSearches <= 0) return;

  // All storage first, so that a shortage is reported before any search starts.
  // A scan of fewer searches than all workers' lanes is spread evenly over the workers:
  // a pass costs the same however many of its lanes are busy.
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
        threads.emplace_back(WORK, std::ref(S), std::ref(workers[t]), nullptr, nullptr);
      } catch (const std::exception&) {
        break;  // fewer threads: the calling thread and those started share the work
      }
    }
    WORK(S, workers[0], &progress, &nReported);
    while (true) {
      REPORT(S, &progress, nReported);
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

int64_t FUNCTI_CASES(EngineKind kind, int32_t nCases, const float* A, const float* FI,
                     const float* Omega, int32_t nTimes, const float* Times, float T0, float* F,
                     EngineTables tables, EngineCounts* counts) {
  Worker W;
  const KernelInfo kernel = KERNEL_OF(kind);
  ALLOCATE_WORKER(W, kernel, nTimes, USE_TABLES(kernel, nTimes, tables, 1));
  W.Times = Times;
  W.T0 = T0;
  const int L = W.Kernel.nLanes;
  float fi[LANES_MAX] = {};
  for (int32_t c0 = 0; c0 < nCases; c0 += L) {
    uint32_t busy = 0;
    for (int l = 0; l < L && c0 + l < nCases; ++l) {
      LOAD_LANE(W, l, -1, Omega[c0 + l]);
      fi[l] = FI[c0 + l];
      SET_AMPLITUDE(W, l, A[c0 + l], std::fabs(static_cast<double>(fi[l])));
      busy |= 1u << l;
    }
    EVALUATE_LANES(W, busy, fi);
    for (int l = 0; l < L && c0 + l < nCases; ++l) F[c0 + l] = W.Pass.F[l];
  }
  if (counts != nullptr) ADD_COUNTS(*counts, W.Counts);
  return W.Counts.nRecomputed;
}

void GOLDEN_FEED_CASES(EngineKind kind, int32_t nRecords, GoldenSearch* records, const float* values,
                       const bool* busy, bool* more) {
  const KernelInfo kernel = KERNEL_OF(kind);
  const int L = kernel.nLanes;
  for (int32_t c0 = 0; c0 < nRecords; c0 += L) {
    GoldenLanes g{};
    float v[LANES_MAX] = {};
    uint32_t mask = 0;
    const int n = static_cast<int>(std::min<int32_t>(L, nRecords - c0));
    for (int l = 0; l < n; ++l) {
      GOLDEN_LANE_PUT(g, l, records[c0 + l]);
      v[l] = values[c0 + l];
      if (busy[c0 + l]) mask |= 1u << l;
    }
    const uint32_t ended = kernel.Feed(g, v, mask);
    for (int l = 0; l < n; ++l) {
      records[c0 + l] = GOLDEN_LANE_GET(g, l);
      more[c0 + l] = ((ended >> l) & 1u) == 0;
    }
  }
}

bool KERNEL_TERMS(EngineKind kind, const double* y, const double* FI, const double* cFI, const double* sFI,
                  const double* A, int32_t nValues, double* x, double* c, double* t, double* sn) {
  const KernelInfo kernel = KERNEL_OF(kind);
  if (kernel.Terms == nullptr) return false;
  kernel.Terms(y, FI, cFI, sFI, A, nValues, x, c, t, sn);
  return true;
}
