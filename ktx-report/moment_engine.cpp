#include "moment_engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <thread>

#include "dispatch.h"
#include "layout.h"
#include "likelihood.h"
#include "scheduler.h"
#include "storage.h"

namespace {

int32_t PADDED(int32_t n) { return (n + MOMENT_EVENT_BLOCK - 1) / MOMENT_EVENT_BLOCK * MOMENT_EVENT_BLOCK; }

void SIZE_WINDOW(MomentWindow& w, int32_t nTimes) {
  const size_t n = static_cast<size_t>(PADDED(nTimes));
  if (w.Cos.size() < n) {
    w.Times.resize(n);
    w.Cos.resize(n);
    w.Sin.resize(n);
    w.PowRe.resize(n);
    w.PowIm.resize(n);
    w.Work.resize(n);
  }
  w.C.reserve(MOMENT_TERMS_MAX);
  w.S.reserve(MOMENT_TERMS_MAX);
}

// Extends the window's moments to M_1 .. M_K.
void MOMENT_EXTEND(MomentWindow& w, int32_t K, const MomentKernel& kernel) {
  if (K <= w.nMoments) return;
  w.C.resize(static_cast<size_t>(K));
  w.S.resize(static_cast<size_t>(K));
  kernel.Moments(w.Cos.data(), w.Sin.data(), w.PowRe.data(), w.PowIm.data(), w.nPadded, w.nMoments, K, w.C.data(),
                 w.S.data());
  w.nMoments = K;
}

// The plain sum for amplitude A at the phase whose cosine and sine are cF and sF: the
// head, then each event's log(1 + A cos(y_j + FI)) in ascending order, in double.
float PLAIN_SUM(MomentWindow& w, double A, double cF, double sF, double head, const MomentKernel& kernel) {
  const int32_t n = w.nTimes;
  double* x = w.Work.data();
  for (int32_t j = 0; j < n; ++j) x[j] = 1.0 + A * (w.Cos[j] * cF - w.Sin[j] * sF);
  const int32_t n8 = (n + 7) / 8 * 8;
  for (int32_t j = n; j < n8; ++j) x[j] = 1.0;
  kernel.Logs(x, x, n8);
  double sum = head;
  for (int32_t j = 0; j < n; ++j) sum += x[j];
  return static_cast<float>(sum);
}

// The window's constants in lane l of a pass (Base and coefficients are the amplitude's).
void PUT_WINDOW(MomentLanes& lanes, int l, const MomentWindow& w) {
  lanes.N[l] = static_cast<double>(static_cast<float>(w.nTimes));
  lanes.InvOmegaT[l] = w.InvOmega / w.TLast;
  lanes.CosEnd[l] = w.CosEnd;
  lanes.SinEnd[l] = w.SinEnd;
}

// A lane that holds no search: its value is 0 and never looked at.
void PUT_IDLE(MomentLanes& lanes, int l) {
  lanes.A[l] = 0.0;
  lanes.N[l] = 0.0;
  lanes.InvOmegaT[l] = 1.0;
  lanes.CosEnd[l] = 1.0;
  lanes.SinEnd[l] = 0.0;
  lanes.Base[l] = 0.0;
  lanes.FI[l] = 0.0;
}

// Lane l's coefficients in the lane-major arrays: the amplitude's nTerms, zeros after
// them up to nOld (the lane's previous count).
void PUT_COEFFICIENTS(double* Alpha, double* Beta, int l, const MomentAmplitude& a, int32_t nOld) {
  const int32_t K = std::max<int32_t>(a.nTerms, 0);
  for (int32_t k = 0; k < K; ++k) {
    Alpha[static_cast<size_t>(k) * MOMENT_LANES + l] = a.Alpha[k];
    Beta[static_cast<size_t>(k) * MOMENT_LANES + l] = a.Beta[k];
  }
  for (int32_t k = K; k < nOld; ++k) {
    Alpha[static_cast<size_t>(k) * MOMENT_LANES + l] = 0.0;
    Beta[static_cast<size_t>(k) * MOMENT_LANES + l] = 0.0;
  }
}

}  // namespace

void MOMENT_WINDOW_LOAD(MomentWindow& w, const float* Times, int32_t nTimes, float Omega, const MomentKernel& kernel) {
  SIZE_WINDOW(w, nTimes);
  w.nTimes = nTimes;
  w.nPadded = PADDED(nTimes);
  w.Omega = Omega;
  w.TLast = Times[nTimes - 1];
  w.nMoments = 0;
  const double dOmega = Omega;
  w.InvOmega = 1.0 / dOmega;
  std::copy(Times, Times + nTimes, w.Times.begin());
  std::fill(w.Times.begin() + nTimes, w.Times.begin() + w.nPadded, 0.0f);
  // y_j as FUNCTI forms it for a window that starts at 0.
  if (!kernel.SinCos(w.Times.data(), w.nPadded, dOmega, w.Cos.data(), w.Sin.data())) {
    // Arguments beyond the polynomials' reach (windows of some 10^5 events) from the library.
    for (int32_t j = 0; j < nTimes; ++j) {
      const double y = static_cast<double>(Times[j]) * dOmega;
      if (!(std::fabs(y) < 0x1p19)) {
        w.Cos[j] = std::cos(y);
        w.Sin[j] = std::sin(y);
      }
    }
  }
  std::fill(w.Cos.begin() + nTimes, w.Cos.begin() + w.nPadded, 0.0);
  std::fill(w.Sin.begin() + nTimes, w.Sin.begin() + w.nPadded, 0.0);
  w.CosEnd = w.Cos[nTimes - 1];
  w.SinEnd = w.Sin[nTimes - 1];
}

void MOMENT_WINDOW_LOAD(MomentWindow& w, const float* Times, int32_t nTimes, float Omega) {
  MOMENT_WINDOW_LOAD(w, Times, nTimes, Omega, MOMENT_KERNEL_OF(ENGINE_BEST()));
}

void MOMENT_AMPLITUDE(MomentWindow& w, float A, MomentAmplitude& a, const MomentKernel& kernel) {
  a.A = A;
  a.Base = 0.0;
  a.nTerms = 0;
  a.AtZero = A == 0.0f ? 0.0f : NAN;
  const double dA = A;
  if (dA == 0.0) return;  // every term log(1 + 0 cos x) is 0
  if (!(dA > 0.0 && dA < 1.0)) {
    a.nTerms = -1;
    return;
  }
  const double n = w.nTimes;
  const double s = std::sqrt((1.0 - dA) * (1.0 + dA));
  const double r = dA / (1.0 + s);
  // The fewest terms whose tail bound 2 n r^(K+1) / ((K + 1)(1 - r)) is below the
  // tolerance (compared without a division in the loop).
  const double scale = 2.0 * n / (1.0 - r);
  int32_t K = 0;
  double rK1 = r;  // r^(K+1)
  while (scale * rK1 > MOMENT_TOLERANCE * (K + 1)) {
    if (++K > MOMENT_TERMS_MAX) {
      a.nTerms = -1;
      return;
    }
    rK1 *= r;
  }
  // log((1 + s) / 2) (its absolute error, a few 1e-16, is what the sum needs), and the
  // head's log(1 + d) at FI = 0, d = S A / (Omega T) with S = sin(T Omega) as a float.
  alignas(64) double x[8] = {0.5 * (1.0 + s),
                             1.0 + static_cast<double>(static_cast<float>(w.SinEnd)) * dA * (w.InvOmega / w.TLast),
                             1, 1, 1, 1, 1, 1};
  kernel.Logs(x, x, 8);
  a.Base = n * x[0];
  K = std::max<int32_t>(MOMENT_BLOCK, (K + MOMENT_BLOCK - 1) / MOMENT_BLOCK * MOMENT_BLOCK);
  MOMENT_EXTEND(w, K, kernel);
  a.nTerms = K;
  a.Alpha.resize(static_cast<size_t>(K));
  a.Beta.resize(static_cast<size_t>(K));
  static const std::vector<double> TWO_OVER_K = [] {
    std::vector<double> t(MOMENT_TERMS_MAX + MOMENT_BLOCK + 1, 0.0);
    for (size_t k = 1; k < t.size(); ++k) t[k] = 2.0 / static_cast<double>(k);
    return t;
  }();
  double rk = 1.0;
  for (int32_t k = 1; k <= K; ++k) {
    rk *= r;
    const double ck = (k % 2 == 1 ? rk : -rk) * TWO_OVER_K[static_cast<size_t>(k)];
    a.Alpha[k - 1] = ck * w.C[k - 1];
    a.Beta[k - 1] = ck * w.S[k - 1];
  }
  // At FI = 0 every sine vanishes: the series is the sum of the Alpha.
  double series = 0.0;
  for (int32_t k = 0; k < K; ++k) series += a.Alpha[static_cast<size_t>(k)];
  a.AtZero = static_cast<float>((-(static_cast<double>(static_cast<float>(w.nTimes)) * x[1]) + a.Base) + series);
}

void MOMENT_AMPLITUDE(MomentWindow& w, float A, MomentAmplitude& a) {
  MOMENT_AMPLITUDE(w, A, a, MOMENT_KERNEL_OF(ENGINE_BEST()));
}

float MOMENT_FUNCTI(MomentWindow& w, const MomentAmplitude& a, float FI, EngineKind kind) {
  const MomentKernel kernel = MOMENT_KERNEL_OF(kind);
  const int32_t K = std::max<int32_t>(a.nTerms, 0);
  std::vector<double> Alpha(static_cast<size_t>(std::max(K, 1)) * MOMENT_LANES, 0.0), Beta(Alpha.size(), 0.0);
  PUT_COEFFICIENTS(Alpha.data(), Beta.data(), 0, a, 0);
  MomentLanes lanes;
  for (int l = 0; l < MOMENT_LANES; ++l) PUT_IDLE(lanes, l);
  PUT_WINDOW(lanes, 0, w);
  lanes.A[0] = a.A;
  lanes.Base[0] = a.Base;
  lanes.FI[0] = FI;
  lanes.Alpha = Alpha.data();
  lanes.Beta = Beta.data();
  lanes.nTerms[0] = K;
  kernel.Pass(lanes);
  if (a.nTerms < 0) return PLAIN_SUM(w, a.A, lanes.CosFI[0], lanes.SinFI[0], lanes.Head[0], kernel);
  return lanes.F[0];
}

namespace {

// What the engine knows of an amplitude record's points beside the record: the values at
// its bracket's ends, where known (not a number before an end has moved: the searched
// interval's own ends are never evaluated), and the turns (TURNS_START's) of the phase
// searches at its ends and interior points (0: not known). Amplitudes whose phase searches
// took the same turns lie on one smooth branch of the amplitude's profile.
struct BracketEnds {
  float FA = NAN, FB = NAN;
  uint32_t TurnsA = 0, TurnsB = 0, Turns1 = 0, Turns2 = 0;
};

// Whether the exact engine could order fa and fb otherwise: each lies within
// agree max(1, |f|) of its exact value. A value that is not a number may be one on one
// side only.
bool NEAR_TIE(float fa, float fb, double agree) {
  const double a = fa, b = fb;
  return !(std::fabs(a - b) > agree * (std::max(1.0, std::fabs(a)) + std::max(1.0, std::fabs(b))));
}

// Whether the golden-section step that takes value compares two values near a tie that
// may decide which maximum the search ends at: the bracket still at least
// MOMENT_TIE_REACH of upper wide, and an end's value unknown or above the higher of the
// two by more than the margin (then the step may drop the side of another maximum).
bool NEAR_TIE_STEP(int iPending, bool bKeep2, float f1, float f2, float L, float value, float upper,
                   const BracketEnds& ends, double agree) {
  if (!(L >= MOMENT_TIE_REACH * upper)) return false;
  float fa, fb;
  if (iPending == 2) {
    fa = f1;
    fb = value;
  } else if (iPending == 1 && bKeep2) {
    fa = value;
    fb = f2;
  } else {
    return false;
  }
  if (!NEAR_TIE(fa, fb, agree)) return false;
  // Ends no higher than the interior values (within the margin): the maximum lies between
  // them, or the bracket is flat, and either way both branches end near the same value.
  if (std::isnan(ends.FA) || std::isnan(ends.FB)) return true;
  const double high = std::max<double>(fa, fb), end = std::max<double>(ends.FA, ends.FB);
  return !(end <= high + agree * (std::max(1.0, std::fabs(high)) + std::max(1.0, std::fabs(end))));
}

// Follows GOLDEN_FEED's step from before to after, which took value, its phase search's
// turns: an end that moved to an interior point takes its value and turns, and an interior
// point that moved its turns.
void FOLLOW_STEP(BracketEnds& e, const GoldenSearch& before, const GoldenSearch& after, float value, uint32_t turns) {
  const float f1 = before.iPending == 1 ? value : before.f1, f2 = before.iPending == 2 ? value : before.f2;
  const uint32_t t1 = before.iPending == 1 ? turns : e.Turns1, t2 = before.iPending == 2 ? turns : e.Turns2;
  if (after.a != before.a) {  // a step to the right: a moves to x1, x1 to x2
    e.FA = f1;
    e.TurnsA = t1;
    e.Turns1 = t2;
  } else if (after.b != before.b) {  // to the left: b moves to x2, x2 to x1
    e.FB = f2;
    e.TurnsB = t2;
    e.Turns2 = t1;
  } else {
    e.Turns1 = t1;
    e.Turns2 = t2;
  }
}

// Whether search s, just stepped, may end at the maximum inside its bracket: the bracket
// at most MOMENT_FINISH_REACH of upper wide, both ends' values FA and FB known and its kept
// interior value at least both (not all three equal). Then s.Trial is the vertex of the
// parabola through the three points, s ends with the value there (its iPending is 3) and
// fKept receives the kept value: the search's result is the larger of the two.
bool FINISH_AT_VERTEX(GoldenSearch& s, float FA, float FB, float upper, float& fKept) {
  if (!(s.L < MOMENT_FINISH_REACH * upper)) return false;
  float x, f;
  if (s.iPending == 1 && s.bKeep2) {
    x = s.x2;
    f = s.f2;
  } else if (s.iPending == 2 && s.bKeep1) {
    x = s.x1;
    f = s.f1;
  } else {
    return false;
  }
  if (!(f >= FA && f >= FB) || (f == FA && f == FB)) return false;
  // f(x + u) = f + p u + q u^2 through the ends at u0 < 0 < u2, whose chords from the
  // kept point have the slopes p + q u0 and p + q u2.
  const double u0 = static_cast<double>(s.a) - x, u2 = static_cast<double>(s.b) - x;
  if (!(u0 < 0.0 && u2 > 0.0)) return false;
  const double s0 = (static_cast<double>(FA) - f) / u0, s2 = (static_cast<double>(FB) - f) / u2;
  const double q = (s0 - s2) / (u0 - u2);
  if (!(q < 0.0)) return false;
  const double p = s0 - q * u0;
  const double u = std::min(u2, std::max(u0, -p / (2.0 * q)));
  s.Trial = static_cast<float>(x + u);
  s.iPending = 3;
  fKept = f;
  return true;
}

// Whether the amplitude record's kept point and its ends lie on one branch: the same
// turns, or, for the end at amplitude 0 (no modulation, no phase), any.
bool ONE_BRANCH(const GoldenSearch& s, const BracketEnds& e) {
  const uint32_t kept = s.iPending == 1 ? e.Turns2 : e.Turns1;
  return kept != 0 && kept == e.TurnsB && (s.a == 0.0f || kept == e.TurnsA);
}

struct MomentLane {
  int64_t g = -1;  // search index in scan order; -1 while idle
  bool bDoubtful = false;  // a near tie at a wide bracket: the exact engine searches again
  BracketEnds AmpEnds;
  float AmpKept = -INFINITY;  // the amplitude search's kept value where it ends at its vertex
  MomentWindow Window;
  MomentAmplitude Amplitude;
  GoldenSearch Amp;  // the amplitude search; the phase search's record is in the worker's GoldenLanes
  int32_t nTerms = 0;  // the terms of the lane's coefficients in the pass's arrays
};

struct MomentWorker {
  int nLanes = MOMENT_LANES;  // lanes this worker fills
  std::vector<float> Times;   // one normalised window
  int64_t iWindow = -1;
  std::vector<MomentLane> Lanes;
  std::vector<double> Alpha, Beta;  // MOMENT_TERMS_MAX rows of MOMENT_LANES coefficients
  MomentLanes Pass;
  GoldenLanes Phase{};
  PhaseWatch Watch;  // the phase records' bracket-end values
  float PhaseKept[MOMENT_LANES];  // each phase search's kept value where it ends at its vertex
};

// Per lane: the padded per-event arrays (six doubles and a float) and the moments and
// coefficients; a worker fills as many lanes as keep these within LANE_BYTES_MAX.
constexpr uint64_t LANE_BYTES_MAX = uint64_t{32} << 20;
uint64_t LANE_BYTES(int32_t n) {
  return static_cast<uint64_t>(PADDED(n)) * (6 * sizeof(double) + sizeof(float)) +
         4 * static_cast<uint64_t>(MOMENT_TERMS_MAX) * sizeof(double) + sizeof(MomentLane);
}

// One golden-section step of every busy lane's phase record (GOLDEN_FEED's): the kind's
// vector step for the lanes it takes, the plain step for any beyond them. Returns the
// lanes whose phase search has ended.
uint32_t FEED_PHASES(const KernelInfo& feeder, GoldenLanes& Phase, const float* value, uint32_t busy) {
  const uint32_t vector = feeder.nLanes >= 32 ? ~0u : (1u << feeder.nLanes) - 1;
  uint32_t ended = feeder.Feed(Phase, value, busy & vector);
  for (uint32_t rest = busy & ~vector; rest != 0; rest &= rest - 1) {
    const int l = __builtin_ctz(rest);
    GoldenSearch s = GOLDEN_LANE_GET(Phase, l);
    if (!GOLDEN_FEED(s, value[l])) ended |= 1u << l;
    GOLDEN_LANE_PUT(Phase, l, s);
  }
  return ended;
}

// The doubtful searches of the run, searched again on the exact engine of the kind (the
// scan's own steps, FIND_AFI's floats) on the run's threads; any lane takes any of them,
// so that searches of every window and node share the vector passes.
void EXACT_RECHECK(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik,
                   const std::vector<int64_t>& Doubtful, std::vector<float>& Values, EngineKind kind, int nThreads) {
  SEARCH_FAST_LIST(layout, EventTimes, Doubtful.data(), static_cast<int64_t>(Doubtful.size()), Values.data(), kind,
                   nThreads);
  const int32_t nPeriods = layout.nPeriods;
  for (size_t i = 0; i < Doubtful.size(); ++i) {
    const int64_t g = Doubtful[i];
    DeltaLogLik[RESULT_SLOT(layout, g / nPeriods + 1, g % nPeriods + 1)] = Values[i];
  }
}

// Sets lane l's amplitude for its next phase search and starts that search.
void START_AMPLITUDE(MomentWorker& W, int l, float A, const MomentKernel& kernel) {
  MomentLane& a = W.Lanes[static_cast<size_t>(l)];
  MOMENT_AMPLITUDE(a.Window, A, a.Amplitude, kernel);
  PUT_COEFFICIENTS(W.Alpha.data(), W.Beta.data(), l, a.Amplitude, a.nTerms);
  a.nTerms = std::max<int32_t>(a.Amplitude.nTerms, 0);
  W.Pass.A[l] = A;
  W.Pass.Base[l] = a.Amplitude.Base;
  GoldenSearch phase;
  GOLDEN_START(phase, PHASE_UPPER);
  GOLDEN_LANE_PUT(W.Phase, l, phase);
  // The phase interval's ends, 0 and 2 pi, share one value, the series' at FI = 0 (the
  // interval's float upper end lies 2e-7 beyond 2 pi).
  const float f0 = a.Amplitude.AtZero;
  W.Watch.FA[l] = f0;
  W.Watch.FB[l] = f0;
  W.Watch.Turns[l] = TURNS_START;
  W.PhaseKept[l] = -INFINITY;
}

// The lanes among near (their brackets narrow) whose phase search may end at its
// bracket's maximum (FINISH_AT_VERTEX), set to end there.
void FINISH_PHASES(MomentWorker& W, uint32_t near) {
  for (; near != 0; near &= near - 1) {
    const int l = __builtin_ctz(near);
    GoldenSearch s = GOLDEN_LANE_GET(W.Phase, l);
    if (FINISH_AT_VERTEX(s, W.Watch.FA[l], W.Watch.FB[l], PHASE_UPPER, W.PhaseKept[l])) {
      GOLDEN_LANE_PUT(W.Phase, l, s);
    }
  }
}

}  // namespace

void SEARCH_MOMENTS(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik,
                    const ScanProgress& progress, int nThreads, EngineKind kind) {
  const int64_t nSearches = SEARCH_COUNT(layout);
  if (nSearches <= 0) return;
  const int32_t n = layout.iTwindow;
  const MomentKernel kernel = MOMENT_KERNEL_OF(kind);
  const KernelInfo feeder = KERNEL_OF(kind);
  const double agree = MOMENT_AGREEMENT(n);
  const int nWorkers = static_cast<int>(std::min<int64_t>(std::max(nThreads, 1), nSearches));
  const int nLanes = static_cast<int>(std::max<uint64_t>(
      1, std::min<uint64_t>(MOMENT_LANES, LANE_BYTES_MAX / std::max<uint64_t>(LANE_BYTES(n), 1))));
  const char* const WORK_TABLES = "the moment engine's work tables";
  const uint64_t perWorker = static_cast<uint64_t>(nLanes) * LANE_BYTES(n) + static_cast<uint64_t>(n) * sizeof(float) +
                             2 * static_cast<uint64_t>(MOMENT_TERMS_MAX) * MOMENT_LANES * sizeof(double) +
                             sizeof(MomentWorker);
  // Per search a done flag and a doubt flag (taken before the threads start, so that no
  // worker allocates).
  CHECK_STORAGE(2 * static_cast<uint64_t>(nSearches) + static_cast<uint64_t>(nWorkers) * perWorker, WORK_TABLES);
  std::vector<MomentWorker> workers;
  std::unique_ptr<std::atomic<uint8_t>[]> Done;
  std::unique_ptr<uint8_t[]> Doubt;  // written by the worker of the search, read after all have ended
  {
    const StoragePurpose purpose(WORK_TABLES);
    workers.resize(static_cast<size_t>(nWorkers));
    for (MomentWorker& W : workers) {
      W.nLanes = nLanes;
      W.Times.resize(static_cast<size_t>(n));
      W.Lanes.resize(static_cast<size_t>(nLanes));
      for (MomentLane& a : W.Lanes) {
        SIZE_WINDOW(a.Window, n);
        a.Amplitude.Alpha.reserve(MOMENT_TERMS_MAX);
        a.Amplitude.Beta.reserve(MOMENT_TERMS_MAX);
      }
      W.Alpha.assign(static_cast<size_t>(MOMENT_TERMS_MAX) * MOMENT_LANES, 0.0);
      W.Beta.assign(W.Alpha.size(), 0.0);
    }
    Done.reset(new std::atomic<uint8_t>[nSearches]);
    Doubt.reset(new uint8_t[nSearches]());
  }
  for (int64_t g = 0; g < nSearches; ++g) Done[g].store(0, std::memory_order_relaxed);
  std::atomic<int64_t> Next{0};
  std::atomic<bool> bStop{false};
  const int32_t nPeriods = layout.nPeriods;
  int64_t nReported = 0;
  const auto REPORT = [&]() {
    while (nReported < nSearches && Done[nReported].load(std::memory_order_acquire)) {
      const int32_t m = static_cast<int32_t>(nReported / nPeriods) + 1;
      const int32_t p = static_cast<int32_t>(nReported % nPeriods) + 1;
      ++nReported;
      if (progress) progress(m, p);
    }
  };
  // Gives lane l the next search, if any is left.
  const auto TAKE = [&](MomentWorker& W, int l) {
    MomentLane& a = W.Lanes[static_cast<size_t>(l)];
    const int64_t g = Next.fetch_add(1, std::memory_order_relaxed);
    if (g >= nSearches) {
      a.g = -1;
      PUT_COEFFICIENTS(W.Alpha.data(), W.Beta.data(), l, MomentAmplitude{}, a.nTerms);
      a.nTerms = 0;
      PUT_IDLE(W.Pass, l);
      return;
    }
    const int64_t m = g / nPeriods + 1;
    const int64_t p = g % nPeriods + 1;
    if (W.iWindow != m) {
      NORMALISE_WINDOW(layout, EventTimes, m, W.Times.data());
      W.iWindow = m;
    }
    a.g = g;
    a.bDoubtful = false;
    a.AmpEnds = BracketEnds{0.0f, NAN};  // no modulation: every term 0
    a.AmpKept = -INFINITY;
    MOMENT_WINDOW_LOAD(a.Window, W.Times.data(), n, NODE_OMEGA(layout, p), kernel);
    PUT_WINDOW(W.Pass, l, a.Window);
    GOLDEN_START(a.Amp, AMPLITUDE_UPPER);
    START_AMPLITUDE(W, l, a.Amp.Trial, kernel);
  };
  const auto WORK = [&](MomentWorker& W, bool bCaller) {
    for (int l = 0; l < MOMENT_LANES; ++l) PUT_IDLE(W.Pass, l);
    W.Watch.Agree = static_cast<float>(agree);
    W.Pass.Alpha = W.Alpha.data();
    W.Pass.Beta = W.Beta.data();
    uint32_t busy = 0;
    for (int l = 0; l < W.nLanes; ++l) {
      TAKE(W, l);
      if (W.Lanes[static_cast<size_t>(l)].g >= 0) busy |= 1u << l;
    }
    alignas(64) float value[MOMENT_LANES] = {};
    while (busy != 0 && !bStop.load(std::memory_order_relaxed)) {
      for (int32_t& K : W.Pass.nTerms) K = 0;
      for (uint32_t rest = busy; rest != 0; rest &= rest - 1) {
        const int l = __builtin_ctz(rest);
        W.Pass.FI[l] = W.Phase.Trial[l];
        int32_t& K = W.Pass.nTerms[l / 8];
        K = std::max(K, W.Lanes[static_cast<size_t>(l)].nTerms);
      }
      kernel.Pass(W.Pass);
      for (uint32_t rest = busy; rest != 0; rest &= rest - 1) {
        const int l = __builtin_ctz(rest);
        MomentLane& a = W.Lanes[static_cast<size_t>(l)];
        value[l] = a.Amplitude.nTerms < 0 ? PLAIN_SUM(a.Window, a.Amplitude.A, W.Pass.CosFI[l], W.Pass.SinFI[l],
                                                      W.Pass.Head[l], kernel)
                                          : W.Pass.F[l];
      }
      for (uint32_t doubt = kernel.Ties(W.Phase, value, W.Watch) & busy; doubt != 0; doubt &= doubt - 1) {
        W.Lanes[static_cast<size_t>(__builtin_ctz(doubt))].bDoubtful = true;
      }
      bool bFinished = false;
      const uint32_t ended0 = FEED_PHASES(feeder, W.Phase, value, busy);
      FINISH_PHASES(W, kernel.MoveEnds(W.Phase, W.Watch) & busy & ~ended0 & ~W.Phase.Pending3);
      for (uint32_t ended = ended0; ended != 0; ended &= ended - 1) {
        const int l = __builtin_ctz(ended);
        MomentLane& a = W.Lanes[static_cast<size_t>(l)];
        if (W.PhaseKept[l] > value[l]) value[l] = W.PhaseKept[l];
        const GoldenSearch s = a.Amp;
        if (NEAR_TIE_STEP(s.iPending, s.bKeep2, s.f1, s.f2, s.L, value[l], AMPLITUDE_UPPER, a.AmpEnds, agree)) {
          a.bDoubtful = true;
        }
        const bool bMore = GOLDEN_FEED(a.Amp, value[l]);
        FOLLOW_STEP(a.AmpEnds, s, a.Amp, value[l], W.Watch.Turns[l]);
        if (bMore) {
          if (ONE_BRANCH(a.Amp, a.AmpEnds)) FINISH_AT_VERTEX(a.Amp, a.AmpEnds.FA, a.AmpEnds.FB, AMPLITUDE_UPPER, a.AmpKept);
          START_AMPLITUDE(W, l, a.Amp.Trial, kernel);
          continue;
        }
        if (a.AmpKept > value[l]) value[l] = a.AmpKept;
        DeltaLogLik[RESULT_SLOT(layout, a.g / nPeriods + 1, a.g % nPeriods + 1)] = value[l];
        if (a.bDoubtful) {
          Doubt[a.g] = 1;  // done once the exact engine has searched it again
        } else {
          Done[a.g].store(1, std::memory_order_release);
          bFinished = true;
        }
        TAKE(W, l);
        if (a.g < 0) busy &= ~(1u << l);
      }
      if (bCaller && bFinished) REPORT();
    }
  };
  std::vector<std::thread> threads;
  const auto JOIN = [&threads]() {
    for (std::thread& t : threads) t.join();
    threads.clear();
  };
  try {
    for (int t = 1; t < nWorkers; ++t) {
      try {
        threads.emplace_back(WORK, std::ref(workers[static_cast<size_t>(t)]), false);
      } catch (const std::exception&) {
        break;  // fewer threads: those started and the calling thread share the work
      }
    }
    WORK(workers[0], true);
    JOIN();
    if (!bStop.load()) {
      int64_t nDoubtful = 0;
      for (int64_t g = 0; g < nSearches; ++g) nDoubtful += Doubt[g];
      std::vector<int64_t> Doubtful;
      std::vector<float> Values;
      TAKE_STORAGE(Doubtful, static_cast<uint64_t>(nDoubtful), WORK_TABLES);
      TAKE_STORAGE(Values, static_cast<uint64_t>(nDoubtful), WORK_TABLES);
      for (int64_t g = 0, i = 0; g < nSearches; ++g) {
        if (Doubt[g]) Doubtful[static_cast<size_t>(i++)] = g;
      }
      EXACT_RECHECK(layout, EventTimes, DeltaLogLik, Doubtful, Values, kind, nThreads);
      for (const int64_t g : Doubtful) Done[g].store(1, std::memory_order_relaxed);
    }
    REPORT();
  } catch (...) {
    bStop.store(true);
    JOIN();
    throw;
  }
}

SearchEngine MOMENT_SEARCH_ENGINE(int nThreads) {
  return [nThreads](const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik,
                    const ScanProgress& progress) { SEARCH_MOMENTS(layout, EventTimes, DeltaLogLik, progress, nThreads); };
}
