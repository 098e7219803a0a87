#include "cell_fits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "engine.h"
#include "likelihood.h"
#include "ranks.h"
#include "shared_scan.h"
#include "scan.h"
#include "storage.h"

namespace {

// The increment at amplitude A and phase FI, with its first and second derivatives in the
// phase, in one pass over the times.
struct PhasePoint {
  double F = 0.0, dF = 0.0, d2F = 0.0;
};

PhasePoint AT_PHASE(const ProfileData& d, double A, double FI) {
  PhasePoint q;
  const double cF = std::cos(FI), sF = std::sin(FI);
  // The head n ln(T / Lambda) and Lambda's derivatives in the phase.
  const double sinE = d.ST * cF + d.CT * sF, cosE = d.CT * cF - d.ST * sF;
  const double Lambda = d.T + A * (sinE - sF) / d.Omega;
  const double dL = A * (cosE - cF) / d.Omega, d2L = d.T - Lambda;
  q.F = d.n * std::log(d.T / Lambda);
  q.dF = -d.n * dL / Lambda;
  q.d2F = -d.n * (d2L / Lambda - (dL / Lambda) * (dL / Lambda));
  const size_t n = d.C.size();
  for (size_t i = 0; i < n; ++i) {
    const double c = d.C[i] * cF - d.S[i] * sF, s = d.S[i] * cF + d.C[i] * sF;
    const double u = 1.0 + A * c;
    const double r = A * s / u;
    q.F += std::log(u);
    q.dF -= r;
    q.d2F -= A * c / u + r * r;
  }
  return q;
}

// The amplitude, between Inside (where the profile g = profile - Target is at least 0)
// and Outside (where it is below), at which the profile falls to Target: regula falsi
// with the Illinois step, which keeps the bracket and needs a few evaluations on the
// smooth profile. FI carries the phase from one evaluation to the next.
float PROFILE_CROSSING(const ProfileData& data, double Target, double Inside, double gInside, double Outside,
                       double gOutside, double FI) {
  constexpr double A_TOLERANCE = 1.0e-5;
  double a = Inside, b = Outside, ga = gInside, gb = gOutside;
  int iSide = 0;
  for (int k = 0; k < 60 && std::fabs(b - a) > A_TOLERANCE; ++k) {
    double x = b - gb * (b - a) / (gb - ga);
    // A step that does not land strictly inside (rounding, a flat profile) bisects.
    if (!(x > std::min(a, b) && x < std::max(a, b))) x = 0.5 * (a + b);
    const double gx = PROFILE_LOGLIK(data, x, FI) - Target;
    if (gx >= 0.0) {
      a = x;
      ga = gx;
      if (iSide == -1) gb *= 0.5;
      iSide = -1;
    } else {
      b = x;
      gb = gx;
      if (iSide == 1) ga *= 0.5;
      iSide = 1;
    }
  }
  return static_cast<float>(0.5 * (a + b));
}

// The largest amplitude the search reaches: the midpoint of its last bracket at the top.
constexpr double A_TOP = 0.999999523;

}  // namespace

void START_PROFILE(float Omega, int32_t nTimes, const float* Times, ProfileData& data) {
  data.n = nTimes;
  data.T = Times[nTimes - 1];
  data.Omega = Omega;
  data.CT = std::cos(data.Omega * data.T);
  data.ST = std::sin(data.Omega * data.T);
  data.C.resize(static_cast<size_t>(nTimes));
  data.S.resize(static_cast<size_t>(nTimes));
  for (int32_t i = 0; i < nTimes; ++i) {
    const double x = data.Omega * static_cast<double>(Times[i]);
    data.C[i] = std::cos(x);
    data.S[i] = std::sin(x);
  }
}

double PROFILE_LOGLIK(const ProfileData& data, double A, double& FI) {
  PhasePoint q = AT_PHASE(data, A, FI);
  for (int k = 0; k < 30; ++k) {
    // Newton's step where the increment is concave in the phase, else a step uphill; a step
    // that lowers the increment is halved. Once a step is below 1e-7 radians the increment
    // is within about 1e-12 of its maximum.
    double step = q.d2F < 0.0 ? -q.dF / q.d2F : (q.dF > 0.0 ? 0.25 : (q.dF < 0.0 ? -0.25 : 0.0));
    step = std::max(-0.5, std::min(0.5, step));
    if (!(std::fabs(step) > 1.0e-7)) break;
    PhasePoint next = AT_PHASE(data, A, FI + step);
    for (int h = 0; h < 8 && !(next.F >= q.F); ++h) {
      step *= 0.5;
      next = AT_PHASE(data, A, FI + step);
    }
    if (!(next.F >= q.F)) break;
    FI += step;
    q = next;
  }
  return q.F;
}

void AMPLITUDE_INTERVAL(const ProfileData& data, float AHat, float FIHat, float FMax, float& Low, float& High) {
  if (std::isnan(AHat) || std::isnan(FIHat) || std::isnan(FMax)) {
    Low = High = NAN;
    return;
  }
  // The maximum is the search's, or the profile's at its amplitude where that is higher.
  double FI = FIHat;
  const double FHat = std::max(static_cast<double>(FMax), PROFILE_LOGLIK(data, AHat, FI));
  const double Target = FHat - PROFILE_DROP;
  const double gHat = FHat - Target;
  double FI0 = FI;
  const double g0 = PROFILE_LOGLIK(data, 0.0, FI0) - Target;
  Low = !(g0 < 0.0) ? 0.0f : PROFILE_CROSSING(data, Target, AHat, gHat, 0.0, g0, FI);
  double FI1 = FI;
  const double g1 = PROFILE_LOGLIK(data, A_TOP, FI1) - Target;
  High = !(g1 < 0.0) ? 1.0f : PROFILE_CROSSING(data, Target, AHat, gHat, A_TOP, g1, FI);
}

double PEAK_TIME(double t0, double c, double TauLast, float Omega, float FI) {
  const double TwoPi = 2.0 * M_PI;
  const double w = Omega, fi = FI;
  // Maxima where Omega tau + FI is a whole number of turns; the one nearest the middle.
  const double k = std::nearbyint((w * 0.5 * TauLast + fi) / TwoPi);
  const double tau = (TwoPi * k - fi) / w;
  return t0 + tau / c;
}

void FOR_EACH_ON_THREADS(int64_t n, int nThreads, const std::function<void(int64_t)>& f) {
  const int nWorkers = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(nThreads > 0 ? nThreads : RANK_CORES(), n)));
  std::atomic<int64_t> next{0};
  const auto work = [&]() {
    for (int64_t k; (k = next.fetch_add(1)) < n;) f(k);
  };
  std::vector<std::thread> threads;
  for (int t = 1; t < nWorkers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::exception&) {
      break;  // fewer threads share the work
    }
  }
  work();
  for (std::thread& t : threads) t.join();
}

namespace {

// FIT_CELLS on this rank alone; EventTimes from the layout's first event.
void FIT_LAYOUT_CELLS(const ScanLayout& layout, const float* EventTimes, int nThreads, CellFits& fits) {
  const int64_t nCells = SEARCH_COUNT(layout);
  std::vector<float> D, A, FI;
  {
    const StoragePurpose purpose("the fits of the cells");
    CHECK_STORAGE(static_cast<uint64_t>(nCells) * (7 * sizeof(float) + sizeof(double)), "the fits of the cells");
    D.resize(static_cast<size_t>(nCells));
    A.resize(static_cast<size_t>(nCells));
    FI.resize(static_cast<size_t>(nCells));
    fits.DeltaLogLik.assign(static_cast<size_t>(nCells), NAN);
    fits.Amplitude.assign(static_cast<size_t>(nCells), NAN);
    fits.AmplitudeLow.assign(static_cast<size_t>(nCells), NAN);
    fits.AmplitudeHigh.assign(static_cast<size_t>(nCells), NAN);
    fits.PeakTime.assign(static_cast<size_t>(nCells), NAN);
  }
  SEARCH_FAST_FIT(layout, EventTimes, D.data(), A.data(), FI.data(), nullptr, ENGINE_BEST(),
                  nThreads > 0 ? nThreads : RANK_CORES());
  const int32_t n = layout.iTwindow;
  FOR_EACH_ON_THREADS(layout.nWindows, nThreads, [&](int64_t k) {
    const int64_t m = k + 1;
    std::vector<float> WindowTimes(static_cast<size_t>(n));
    ProfileData data;
    const double c = NORMALISE_WINDOW(layout, EventTimes, m, WindowTimes.data());
    const double t0 = EventTimes[static_cast<size_t>(WINDOW_FIRST(layout, m))];
    for (int64_t p = 1; p <= layout.nPeriods; ++p) {
      const int64_t slot = RESULT_SLOT(layout, m, p);
      const size_t at = static_cast<size_t>(p - 1) * layout.nWindows + static_cast<size_t>(m - 1);
      const float Omega = NODE_OMEGA(layout, p);
      fits.DeltaLogLik[at] = D[slot];
      fits.Amplitude[at] = A[slot];
      START_PROFILE(Omega, n, WindowTimes.data(), data);
      AMPLITUDE_INTERVAL(data, A[slot], FI[slot], D[slot], fits.AmplitudeLow[at], fits.AmplitudeHigh[at]);
      fits.PeakTime[at] = PEAK_TIME(t0, c, WindowTimes[n - 1], Omega, FI[slot]);
    }
  });
}

// The five arrays of a rank's block, window-major as the block's own grid lays them out.
void SEND_FITS(const CellFits& f) {
  const int64_t n = static_cast<int64_t>(f.DeltaLogLik.size());
  for (const std::vector<float>* a : {&f.DeltaLogLik, &f.Amplitude, &f.AmplitudeLow, &f.AmplitudeHigh}) {
    SEND_FLOATS(0, a->data(), n);
  }
  SEND_DOUBLES(0, f.PeakTime.data(), n);
}

// Rank r's block of fits, n cells.
void RECEIVE_FITS(int r, int64_t n, CellFits& part) {
  for (std::vector<float>* a : {&part.DeltaLogLik, &part.Amplitude, &part.AmplitudeLow, &part.AmplitudeHigh}) {
    TAKE_STORAGE(*a, static_cast<uint64_t>(n), "the fits of the cells");
    RECEIVE_FLOATS(r, a->data(), n);
  }
  TAKE_STORAGE(part.PeakTime, static_cast<uint64_t>(n), "the fits of the cells");
  RECEIVE_DOUBLES(r, part.PeakTime.data(), n);
}

// A block's fits, laid out as its own grid, into the whole grid's: cell (p, k) of the
// block is cell (p, iFirst + k) of the whole.
void PLACE_FITS(const CellFits& part, const ScanLayout& block, int64_t iFirst, const ScanLayout& layout,
                CellFits& fits) {
  for (int64_t p = 0; p < layout.nPeriods; ++p) {
    for (int64_t k = 0; k < block.nWindows; ++k) {
      const size_t from = static_cast<size_t>(p * block.nWindows + k);
      const size_t to = static_cast<size_t>(p * layout.nWindows + iFirst + k);
      fits.DeltaLogLik[to] = part.DeltaLogLik[from];
      fits.Amplitude[to] = part.Amplitude[from];
      fits.AmplitudeLow[to] = part.AmplitudeLow[from];
      fits.AmplitudeHigh[to] = part.AmplitudeHigh[from];
      fits.PeakTime[to] = part.PeakTime[from];
    }
  }
}

}  // namespace

void FIT_CELLS(const ScanLayout& layout, const std::vector<float>& EventTimes, int nThreads, CellFits& fits) {
  if (RANK_COUNT() == 1) {
    FIT_LAYOUT_CELLS(layout, EventTimes.data(), nThreads, fits);
    return;
  }
  // Each rank fits its block of windows; rank 0 lays the blocks into the grid's order.
  RankOrder order;
  order.iKind = ORDER_FITS;
  order.Values[0] = nThreads;
  SEND_ORDER(order);
  SEND_WINDOW_BLOCKS(layout, EventTimes.data());
  int64_t iFirst = 0;
  const ScanLayout own = RANK_BLOCK(layout, 0, iFirst);
  CellFits mine;
  if (own.nWindows > 0) FIT_LAYOUT_CELLS(own, EventTimes.data(), nThreads, mine);
  {
    const int64_t nCells = SEARCH_COUNT(layout);
    const StoragePurpose purpose("the fits of the cells");
    CHECK_STORAGE(static_cast<uint64_t>(nCells) * (4 * sizeof(float) + sizeof(double)), "the fits of the cells");
    fits.DeltaLogLik.assign(static_cast<size_t>(nCells), NAN);
    fits.Amplitude.assign(static_cast<size_t>(nCells), NAN);
    fits.AmplitudeLow.assign(static_cast<size_t>(nCells), NAN);
    fits.AmplitudeHigh.assign(static_cast<size_t>(nCells), NAN);
    fits.PeakTime.assign(static_cast<size_t>(nCells), NAN);
  }
  PLACE_FITS(mine, own, iFirst, layout, fits);
  for (int r = 1; r < RANK_COUNT(); ++r) {
    const ScanLayout block = RANK_BLOCK(layout, r, iFirst);
    if (block.nWindows == 0) continue;
    CellFits part;
    RECEIVE_FITS(r, SEARCH_COUNT(block), part);
    PLACE_FITS(part, block, iFirst, layout, fits);
  }
  ORDER_DONE();
}

void SERVE_FITS(const RankOrder& order) {
  ScanLayout layout;
  int64_t iFirst = 0;
  std::vector<float> Times;
  const ScanLayout block = RECEIVE_WINDOW_BLOCK(layout, iFirst, Times);
  if (block.nWindows > 0) {
    CellFits fits;
    FIT_LAYOUT_CELLS(block, Times.data(), static_cast<int>(order.Values[0]), fits);
    SEND_FITS(fits);
  }
  ORDER_DONE();
}
