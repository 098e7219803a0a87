#include "clustered_null.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>

#include "ranks.h"
#include "report_fields.h"
#include "storage.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr int32_t MAX_NEWTON_STEPS = 60;
// Simulated catalogues hold about this many events each, after their burn-in.
constexpr int64_t SEGMENT_EVENTS = int64_t{1} << 16;
// The windows of W events that a segment gives.
int64_t SEGMENT_WINDOWS(int32_t W) { return std::max<int64_t>(1, SEGMENT_EVENTS / W); }

// A window's intensity, linear in its parameters theta: lambda_i = sum_a theta_a x_a(i),
// the columns x_a given at each event, their integrals over the window in X.
struct WindowModel {
  int n = 0;                    // parameters
  const double* Col[4] = {};    // x_a at each event
  double X[4] = {};             // integral of x_a over the window
  int iCone = -1;               // a cosine pair at iCone, iCone + 1 bounded by parameter 0
  int32_t W = 0;
};

// The window's log-likelihood at theta; -infinity outside the parameters allowed (a
// negative background or scale, a cosine deeper than the background, an intensity that
// is not positive at an event).
double WINDOW_LOGLIK(const WindowModel& m, const double* th) {
  for (int a = 0; a < m.n; ++a) {
    if (a != m.iCone && a != m.iCone + 1 && !(th[a] >= 0.0)) return -INFINITY;
  }
  if (m.iCone >= 0 && !(th[0] >= std::sqrt(th[m.iCone] * th[m.iCone] + th[m.iCone + 1] * th[m.iCone + 1]))) {
    return -INFINITY;
  }
  double ll = 0.0;
  for (int32_t i = 0; i < m.W; ++i) {
    double lambda = 0.0;
    for (int a = 0; a < m.n; ++a) lambda += th[a] * m.Col[a][i];
    if (!(lambda > 0.0)) return -INFINITY;
    ll += std::log(lambda);
  }
  for (int a = 0; a < m.n; ++a) ll -= th[a] * m.X[a];
  return ll;
}

// Solves the n x n system H x = r (H symmetric positive-definite, n <= 4) by Cholesky;
// false when H is singular to working precision.
bool SOLVE_SMALL(const double H[4][4], const double* r, int n, double* x) {
  double L[4][4] = {};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      double sum = H[i][j];
      for (int k = 0; k < j; ++k) sum -= L[i][k] * L[j][k];
      if (i == j) {
        if (!(sum > 1e-13 * H[i][i] && sum > 0.0)) return false;
        L[i][i] = std::sqrt(sum);
      } else {
        L[i][j] = sum / L[j][j];
      }
    }
  }
  double y[4];
  for (int i = 0; i < n; ++i) {
    double sum = r[i];
    for (int k = 0; k < i; ++k) sum -= L[i][k] * y[k];
    y[i] = sum / L[i][i];
  }
  for (int i = n - 1; i >= 0; --i) {
    double sum = y[i];
    for (int k = i + 1; k < n; ++k) sum -= L[k][i] * x[k];
    x[i] = sum / L[i][i];
  }
  return true;
}

// The largest log-likelihood from theta (which it updates; theta must be allowed):
// Newton steps on the parameters not held at their bound of 0, projected onto it, with
// backtracking to stay allowed and climb. Concave, so a few steps reach the maximum.
double MAXIMISE_WINDOW(const WindowModel& m, double* th) {
  double ll = WINDOW_LOGLIK(m, th);
  for (int32_t step = 0; step < MAX_NEWTON_STEPS && std::isfinite(ll); ++step) {
    double grad[4] = {}, H[4][4] = {};
    for (int a = 0; a < m.n; ++a) grad[a] = -m.X[a];
    for (int32_t i = 0; i < m.W; ++i) {
      double lambda = 0.0;
      for (int a = 0; a < m.n; ++a) lambda += th[a] * m.Col[a][i];
      const double inv = 1.0 / lambda;
      for (int a = 0; a < m.n; ++a) {
        const double xa = m.Col[a][i] * inv;
        grad[a] += xa;
        for (int b = 0; b <= a; ++b) H[a][b] += xa * m.Col[b][i] * inv;
      }
    }
    // Free parameters: all but a scale at 0 whose gradient would push it below.
    int Free[4], f = 0;
    for (int a = 0; a < m.n; ++a) {
      const bool bSigned = a == m.iCone || a == m.iCone + 1;
      if (bSigned || th[a] > 0.0 || grad[a] > 0.0) Free[f++] = a;
    }
    double Hf[4][4] = {}, gf[4], d[4];
    for (int a = 0; a < f; ++a) {
      gf[a] = grad[Free[a]];
      for (int b = 0; b < f; ++b) Hf[a][b] = Free[a] >= Free[b] ? H[Free[a]][Free[b]] : H[Free[b]][Free[a]];
    }
    if (f == 0 || !SOLVE_SMALL(Hf, gf, f, d)) break;
    double decrement = 0.0;
    for (int a = 0; a < f; ++a) decrement += gf[a] * d[a];
    if (!(decrement > 1e-10)) break;
    double t = 1.0, next = -INFINITY, trial[4];
    for (int halve = 0; halve < 40; ++halve, t *= 0.5) {
      std::copy(th, th + m.n, trial);
      double rise = 0.0;
      for (int a = 0; a < f; ++a) {
        const int k = Free[a];
        const bool bSigned = k == m.iCone || k == m.iCone + 1;
        trial[k] = th[k] + t * d[a];
        if (!bSigned && k != 0) trial[k] = std::max(0.0, trial[k]);
        rise += grad[k] * (trial[k] - th[k]);
      }
      next = WINDOW_LOGLIK(m, trial);
      if (next >= ll + 1e-4 * rise) break;
    }
    if (!(next > ll)) break;
    std::copy(trial, trial + m.n, th);
    ll = next;
  }
  return ll;
}

}  // namespace

std::vector<double> CLUSTERED_KERNEL_SCALES() { return KERNEL_SCALES(0.01, 100.0, 9); }

bool FIT_CLUSTERED_MODEL(const std::vector<double>& Times, const std::vector<double>& Magnitudes,
                         SelfExcitingModel& model, std::string& reason) {
  std::vector<double> Scales = CLUSTERED_KERNEL_SCALES();
  for (double& tau : Scales) tau *= MEAN_INTERVAL(Times);
  return FIT_SELF_EXCITING(Times, Magnitudes, Scales, CLUSTERED_FIT_STEPS, model, reason);
}

// Written so that a standard error that is not a number keeps the fit as it stands.
bool TRIGGERING_SHOWN(const SelfExcitingModel& fit) { return !(fit.Branching <= 2.0 * fit.BranchingSE); }

SelfExcitingModel NULL_MODEL_OF(const SelfExcitingModel& fit) {
  if (TRIGGERING_SHOWN(fit)) return fit;
  SelfExcitingModel model = fit;
  // The stationary mean rate mu / (1 - n): the catalogue's rate, all of it background.
  model.Mu = fit.Mu / (1.0 - fit.Branching);
  std::fill(model.Weight.begin(), model.Weight.end(), 0.0);
  model.Branching = 0.0;
  return model;
}

std::string NO_TRIGGERING_NOTE(const SelfExcitingModel& fit) {
  return "the fit shows no triggering (branching ratio " + ROUNDED(fit.Branching, 3) + " +- " +
         ROUNDED(fit.BranchingSE, 2) +
         ", within two standard errors of 0): the clustered null judges the catalogue as a Poisson process, "
         "as the Poisson null does";
}

namespace {

// Variance over mean of the counts in bins of Width from the first time.
double DISPERSION(const std::vector<double>& Times, double Width) {
  const size_t nBins = static_cast<size_t>((Times.back() - Times.front()) / Width);
  if (nBins < 2) return 1.0;
  std::vector<double> Counts(nBins, 0.0);
  for (const double t : Times) {
    const size_t b = static_cast<size_t>((t - Times.front()) / Width);
    if (b < nBins) Counts[b] += 1.0;
  }
  double Mean = 0.0, Var = 0.0;
  for (const double c : Counts) Mean += c;
  Mean /= nBins;
  for (const double c : Counts) Var += (c - Mean) * (c - Mean);
  Var /= nBins - 1;
  return Mean > 0.0 ? Var / Mean : 1.0;
}

}  // namespace

std::string CLUSTERING_WARNING(const std::vector<double>& Times, bool bIntervalsNull) {
  if (Times.size() < 3 || !(Times.back() > Times.front())) return "";
  const std::string Advice = ": its probabilities do not hold for such a catalogue; use --null clustered";
  if (bIntervalsNull) {
    const double Width = 50.0 * MEAN_INTERVAL(Times);
    const double Observed = DISPERSION(Times, Width);
    std::vector<double> Intervals(Times.size() - 1), Shuffled(Times.size());
    for (size_t i = 1; i < Times.size(); ++i) Intervals[i - 1] = Times[i] - Times[i - 1];
    RandomState r;
    SEED_RANDOM(r, 0x5EED);
    double Largest = 0.0;
    for (int k = 0; k < 99; ++k) {
      for (size_t i = Intervals.size() - 1; i > 0; --i) std::swap(Intervals[i], Intervals[UNIFORM_BELOW(r, i + 1)]);
      Shuffled[0] = Times.front();
      for (size_t i = 0; i < Intervals.size(); ++i) Shuffled[i + 1] = Shuffled[i] + Intervals[i];
      Largest = std::max(Largest, DISPERSION(Shuffled, Width));
    }
    if (Observed <= Largest) return "";
    return "the catalogue is clustered: its counts in bins of 50 mean intervals vary " + ROUNDED(Observed, 3) +
           " times their mean, more than in all of 99 catalogues of its intervals shuffled (at most " +
           ROUNDED(Largest, 3) + "), so it is no renewal process, the intervals null's assumption" + Advice;
  }
  SelfExcitingModel model;
  std::string reason;
  if (!FIT_CLUSTERED_MODEL(Times, {}, model, reason)) {
    if (model.Branching >= 1.0) {
      return "the catalogue's rate swings far more than a Poisson process's: a self-exciting fit gives a "
             "branching ratio of 1 or more (about 0 for a Poisson process); the Poisson null's probabilities do "
             "not hold for it";
    }
    return "";
  }
  if (model.Branching > 0.1 && model.Branching > 3.0 * model.BranchingSE) {
    return "the catalogue's rate swings more than a Poisson process's: a self-exciting fit gives a branching "
           "ratio of " + ROUNDED(model.Branching, 3) + " +- " + ROUNDED(model.BranchingSE, 2) +
           " (about 0 for a Poisson process, and a periodicity raises it too); if the swings are clustered "
           "(aftershocks), the Poisson null's probabilities do not hold: use --null clustered";
  }
  return "";
}

void CONDITIONAL_GAINS(const double* Times, const double* Excitation, const double* Integral, int32_t W,
                       const std::vector<double>& Periods, float* Gains) {
  const double L = Times[W - 1] - Times[0];
  std::vector<double> one(static_cast<size_t>(W), 1.0), g(one.size()), c(one.size()), s(one.size()), u(one.size());
  // The rescaled axis: the window spans [0, W], rates in events per rescaled unit.
  for (int32_t i = 0; i < W; ++i) {
    u[i] = (Times[i] - Times[0]) * (W / L);
    g[i] = Excitation[i] * (L / W);
  }
  // The excitation's integral over the window is a count: the same on either axis.
  const double G = Integral[W - 1] - Integral[0];
  // Without the cosine: the background and the excitation's scale beta, from (1, 1).
  // A window without excitation (a fit without triggering) has no beta to fit.
  const bool bExcited = std::any_of(g.begin(), g.end(), [](double x) { return x > 0.0; });
  WindowModel flat;
  flat.n = bExcited ? 2 : 1;
  flat.W = W;
  flat.Col[0] = one.data();
  flat.Col[1] = g.data();
  flat.X[0] = W;
  flat.X[1] = G;
  double th0[2] = {std::max(0.05, 1.0 - G / W), 1.0};
  const double ll0 = MAXIMISE_WINDOW(flat, th0);
  WindowModel wave = flat;
  wave.n = bExcited ? 4 : 3;
  wave.iCone = 1;
  wave.Col[1] = c.data();
  wave.Col[2] = s.data();
  wave.Col[3] = g.data();
  wave.X[3] = G;
  for (size_t p = 0; p < Periods.size(); ++p) {
    const double omega = TWO_PI / Periods[p];
    for (int32_t i = 0; i < W; ++i) {
      c[i] = std::cos(omega * u[i]);
      s[i] = std::sin(omega * u[i]);
    }
    wave.X[1] = std::sin(omega * W) / omega;
    wave.X[2] = (1.0 - std::cos(omega * W)) / omega;
    // From the fit without the cosine, the background moved off the cone's edge.
    double th[4] = {th0[0] > 0.0 ? th0[0] : 1e-3, 0.0, 0.0, th0[1]};
    const double ll = MAXIMISE_WINDOW(wave, th);
    Gains[p] = static_cast<float>(std::max(0.0, ll - ll0));
  }
}

void OBSERVED_CONDITIONAL_GAINS(const SelfExcitingModel& model, const std::vector<double>& Times,
                                const std::vector<double>& Magnitudes, int32_t nWindows, int32_t iTwindow,
                                int32_t iTshift, const std::vector<double>& Periods, std::vector<float>& Z) {
  std::vector<double> T(Times.size()), Prod, Excitation, Integral;
  for (size_t i = 0; i < Times.size(); ++i) T[i] = (Times[i] - Times.front()) / model.TimeUnit;
  PRODUCTIVITIES(model, Magnitudes, Prod);
  EXCITATION_AT_EVENTS(model, T, Prod, Excitation, Integral);
  const size_t P = Periods.size();
  Z.assign(P * static_cast<size_t>(nWindows), 0.0f);
  std::vector<float> Gains(P);
  for (int32_t m = 0; m < nWindows; ++m) {
    const size_t first = static_cast<size_t>(m) * iTshift;
    CONDITIONAL_GAINS(&T[first], &Excitation[first], &Integral[first], iTwindow, Periods, Gains.data());
    for (size_t j = 0; j < P; ++j) Z[j * nWindows + m] = Gains[j];
  }
}

namespace {

// Segment iSegment of the null: a catalogue simulated from its own stream, its burn-in
// dropped, cut into nHere windows whose gains go to Cells.
bool SIMULATE_SEGMENT(const SelfExcitingModel& model, const std::vector<double>& Magnitudes, uint64_t iSeed,
                      int64_t iSegment, int32_t nHere, int32_t W, const std::vector<double>& Periods, float* Cells) {
  // The burn-in: long enough for the slowest scale in use to forget the empty start.
  double Slowest = 1.0;
  for (size_t k = 0; k < model.Tau.size(); ++k) {
    if (model.Weight[k] > 0.0) Slowest = std::max(Slowest, model.Tau[k]);
  }
  const double Burn = 20.0 * Slowest;
  const double Rate = model.Mu / std::max(1e-3, 1.0 - model.Branching);
  const int64_t nNeeded = static_cast<int64_t>(nHere) * W;
  std::vector<double> T, M, Prod, Excitation, Integral;
  for (double Horizon = Burn + 1.2 * nNeeded / Rate + 10.0;; Horizon *= 1.5) {
    RandomState r;
    SEED_WINDOW_STREAM(r, iSeed, static_cast<uint64_t>(iSegment));
    if (!SIMULATE_SELF_EXCITING(model, Magnitudes, Horizon, static_cast<size_t>(nNeeded) * 20 + 1000000, r, T, M)) {
      return false;
    }
    const int64_t iFirst = std::lower_bound(T.begin(), T.end(), Burn) - T.begin();
    if (static_cast<int64_t>(T.size()) - iFirst < nNeeded) continue;
    PRODUCTIVITIES(model, M, Prod);
    EXCITATION_AT_EVENTS(model, T, Prod, Excitation, Integral);
    for (int32_t k = 0; k < nHere; ++k) {
      const size_t at = static_cast<size_t>(iFirst + static_cast<int64_t>(k) * W);
      CONDITIONAL_GAINS(&T[at], &Excitation[at], &Integral[at], W, Periods,
                        Cells + static_cast<size_t>(k) * Periods.size());
    }
    return true;
  }
}

// Segments iBegin .. iEnd - 1 of the null, in rounds of one segment per thread, so that
// the progress line moves between them; Cells holds the windows from segment iBegin's
// first on. The progress (when given) advances by Scale times the searches done here.
// False when a simulated cascade runs away.
bool SIMULATE_SEGMENTS(const SelfExcitingModel& model, const std::vector<double>& Magnitudes, uint64_t iSeed,
                       int64_t nSimulations, int32_t iTwindow, const std::vector<double>& Periods, int nThreads,
                       int64_t iBegin, int64_t iEnd, float* Cells, Progress* progress, double Scale) {
  const int64_t P = static_cast<int64_t>(Periods.size());
  const int64_t nPerSegment = SEGMENT_WINDOWS(iTwindow);
  const int nWorkers = std::max(1, nThreads > 0 ? nThreads : RANK_CORES());
  const int64_t nDone0 = progress != nullptr ? progress->nDone : 0;
  std::atomic<bool> bFailed{false};
  for (int64_t iStart = iBegin; iStart < iEnd; iStart += nWorkers) {
    const int64_t iStop = std::min<int64_t>(iEnd, iStart + nWorkers);
    std::vector<std::thread> Workers;
    for (int64_t s = iStart; s < iStop; ++s) {
      Workers.emplace_back([&, s]() {
        const int64_t iFirst = s * nPerSegment;
        const int32_t nHere = static_cast<int32_t>(std::min<int64_t>(nPerSegment, nSimulations - iFirst));
        if (!SIMULATE_SEGMENT(model, Magnitudes, iSeed, s, nHere, iTwindow, Periods,
                              Cells + (iFirst - iBegin * nPerSegment) * P)) {
          bFailed = true;
        }
      });
    }
    for (std::thread& w : Workers) w.join();
    if (bFailed) return false;
    if (progress != nullptr) {
      const int64_t nWindows = std::min<int64_t>(nSimulations, iStop * nPerSegment) - iBegin * nPerSegment;
      ADVANCE_PROGRESS(*progress,
                       nDone0 + static_cast<int64_t>(Scale * static_cast<double>(nWindows * P)) - progress->nDone);
    }
  }
  return true;
}

const char* const RUNAWAY =
    "a catalogue simulated from the fitted model ran away (its cascade of offspring did not die out)";

// The model as doubles, to send to the other ranks, and back: every field, exactly. A
// field added to the model must be added here too, or the other ranks simulate another
// model; the size check below fails the build until it is.
// (Ten doubles, three arrays, the flag in a double's room, the count.)
static_assert(sizeof(SelfExcitingModel) ==
                  10 * sizeof(double) + 3 * sizeof(std::vector<double>) + sizeof(double) + sizeof(int64_t),
              "PACK_MODEL and UNPACK_MODEL must carry every field of SelfExcitingModel");
std::vector<double> PACK_MODEL(const SelfExcitingModel& m) {
  std::vector<double> v{m.TimeUnit, m.Mu, m.MuSE, m.Branching, m.BranchingSE, m.bMagnitudes ? 1.0 : 0.0,
                        m.Alpha, m.AlphaSE, m.M0, m.MeanProductivity, m.LogLik, static_cast<double>(m.nIterations)};
  for (const std::vector<double>* a : {&m.Tau, &m.Weight, &m.WeightSE}) {
    v.push_back(static_cast<double>(a->size()));
    v.insert(v.end(), a->begin(), a->end());
  }
  return v;
}

SelfExcitingModel UNPACK_MODEL(const std::vector<double>& v) {
  SelfExcitingModel m;
  size_t at = 0;
  const auto NEXT = [&]() { return at < v.size() ? v[at++] : 0.0; };
  m.TimeUnit = NEXT();
  m.Mu = NEXT();
  m.MuSE = NEXT();
  m.Branching = NEXT();
  m.BranchingSE = NEXT();
  m.bMagnitudes = NEXT() != 0.0;
  m.Alpha = NEXT();
  m.AlphaSE = NEXT();
  m.M0 = NEXT();
  m.MeanProductivity = NEXT();
  m.LogLik = NEXT();
  m.nIterations = static_cast<int64_t>(NEXT());
  for (std::vector<double>* a : {&m.Tau, &m.Weight, &m.WeightSE}) {
    const size_t n = static_cast<size_t>(NEXT());
    for (size_t k = 0; k < n; ++k) a->push_back(NEXT());
  }
  return m;
}

// The windows of rank r's share of the segments: the first and how many.
void RANK_WINDOWS(int64_t nSimulations, int32_t iTwindow, int r, int64_t& iBegin, int64_t& iEnd, int64_t& iFirst,
                  int64_t& nWindows) {
  const int64_t nPerSegment = SEGMENT_WINDOWS(iTwindow);
  int64_t nCount = 0;
  RANK_SHARE((nSimulations + nPerSegment - 1) / nPerSegment, r, iBegin, nCount);
  iEnd = iBegin + nCount;
  iFirst = iBegin * nPerSegment;
  nWindows = std::max<int64_t>(0, std::min(nSimulations, iEnd * nPerSegment) - iFirst);
}

}  // namespace

bool SIMULATE_CLUSTERED_NULL(const SelfExcitingModel& model, const std::vector<double>& Magnitudes, uint64_t iSeed,
                             int64_t nSimulations, int32_t iTwindow, const std::vector<double>& Periods,
                             int nThreads, std::vector<float>& Cells, Progress& progress, std::string& reason) {
  const int64_t P = static_cast<int64_t>(Periods.size());
  TAKE_STORAGE(Cells, static_cast<uint64_t>(nSimulations) * static_cast<uint64_t>(P), "the simulated gains");
  if (RANK_COUNT() == 1) {
    const int64_t nSegments = (nSimulations + SEGMENT_WINDOWS(iTwindow) - 1) / SEGMENT_WINDOWS(iTwindow);
    if (SIMULATE_SEGMENTS(model, Magnitudes, iSeed, nSimulations, iTwindow, Periods, nThreads, 0, nSegments,
                          Cells.data(), &progress, 1.0)) {
      return true;
    }
    reason = RUNAWAY;
    return false;
  }
  // Each rank its share of the segments; rank 0's progress stands for all.
  RankOrder order;
  order.iKind = ORDER_CLUSTERED;
  order.Values[0] = static_cast<int64_t>(iSeed);
  order.Values[1] = nSimulations;
  order.Values[2] = iTwindow;
  order.Values[3] = nThreads;
  SEND_ORDER(order);
  std::vector<double> Model = PACK_MODEL(model), Mags = Magnitudes, Per = Periods;
  BROADCAST_DOUBLES(Model);
  BROADCAST_DOUBLES(Mags);
  BROADCAST_DOUBLES(Per);
  int64_t iBegin = 0, iEnd = 0, iFirst = 0, nWindows = 0;
  RANK_WINDOWS(nSimulations, iTwindow, 0, iBegin, iEnd, iFirst, nWindows);
  const double Scale = nWindows > 0 ? static_cast<double>(nSimulations) / static_cast<double>(nWindows) : 1.0;
  const int64_t nDone0 = progress.nDone;
  bool bDone = SIMULATE_SEGMENTS(model, Magnitudes, iSeed, nSimulations, iTwindow, Periods, nThreads, iBegin, iEnd,
                                 Cells.data(), &progress, Scale);
  for (int r = 1; r < RANK_COUNT(); ++r) {
    RANK_WINDOWS(nSimulations, iTwindow, r, iBegin, iEnd, iFirst, nWindows);
    float Done = 0.0f;
    RECEIVE_FLOATS(r, &Done, 1);
    RECEIVE_FLOATS(r, Cells.data() + iFirst * P, nWindows * P);
    bDone = bDone && Done == 1.0f;
  }
  ORDER_DONE();
  ADVANCE_PROGRESS(progress, nDone0 + nSimulations * P - progress.nDone);
  if (!bDone) reason = RUNAWAY;
  return bDone;
}

void SERVE_CLUSTERED_NULL(const RankOrder& order) {
  const uint64_t iSeed = static_cast<uint64_t>(order.Values[0]);
  const int64_t nSimulations = order.Values[1];
  const int32_t iTwindow = static_cast<int32_t>(order.Values[2]);
  const int nThreads = static_cast<int>(order.Values[3]);
  std::vector<double> Model, Mags, Periods;
  BROADCAST_DOUBLES(Model);
  BROADCAST_DOUBLES(Mags);
  BROADCAST_DOUBLES(Periods);
  const SelfExcitingModel model = UNPACK_MODEL(Model);
  int64_t iBegin = 0, iEnd = 0, iFirst = 0, nWindows = 0;
  RANK_WINDOWS(nSimulations, iTwindow, RANK(), iBegin, iEnd, iFirst, nWindows);
  std::vector<float> Cells;
  TAKE_STORAGE(Cells, static_cast<uint64_t>(nWindows) * Periods.size(), "a rank's share of the simulated gains");
  const bool bDone = iBegin == iEnd || SIMULATE_SEGMENTS(model, Mags, iSeed, nSimulations, iTwindow, Periods, nThreads,
                                                         iBegin, iEnd, Cells.data(), nullptr, 1.0);
  const float Done = bDone ? 1.0f : 0.0f;
  SEND_FLOATS(0, &Done, 1);
  SEND_FLOATS(0, Cells.data(), static_cast<int64_t>(Cells.size()));
  ORDER_DONE();
}
