#include "self_exciting.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double LN10 = 2.302585092994046;
constexpr double ALPHA_UPPER = 2.5;
// KKT tolerance of the EM: the relative gradient of mu and of every weight in use.
constexpr double KKT_TOLERANCE = 1e-6;
// A weight below this share of the largest parameter counts as held at 0.
constexpr double HELD_AT_ZERO = 1e-7;

// The catalogue in the fit's terms: times from 0 in mean intervals, each event's kernel
// sums G (N x K, event-major) and the kernels' integrals C over the span.
struct FitData {
  int64_t N = 0;
  int32_t K = 0;
  double Span = 0.0;
  std::vector<double> G, C;
};

void MAKE_FIT_DATA(const std::vector<double>& T, const std::vector<double>& Prod, const std::vector<double>& Tau,
                   FitData& d) {
  d.N = static_cast<int64_t>(T.size());
  d.K = static_cast<int32_t>(Tau.size());
  d.Span = T.back() - T.front();
  d.G.assign(static_cast<size_t>(d.N) * d.K, 0.0);
  d.C.assign(static_cast<size_t>(d.K), 0.0);
  for (int32_t k = 0; k < d.K; ++k) {
    // A = sum over earlier j of k_j exp(-(t_i - t_j) / tau), carried from event to event.
    double A = 0.0;
    for (int64_t i = 0; i < d.N; ++i) {
      if (i > 0) A = (A + (Prod.empty() ? 1.0 : Prod[i - 1])) * std::exp(-(T[i] - T[i - 1]) / Tau[k]);
      d.G[static_cast<size_t>(i) * d.K + k] = A / Tau[k];
      d.C[k] += (Prod.empty() ? 1.0 : Prod[i]) * -std::expm1(-(T.back() - T[i]) / Tau[k]);
    }
  }
}

// The log-likelihood, its gradient and (when H is given) the negated Hessian at
// theta = (mu, w_1 .. w_K); -infinity where the intensity is not positive at an event.
double LOGLIK_AT(const FitData& d, const std::vector<double>& th, std::vector<double>& grad, std::vector<double>* H) {
  const int n = d.K + 1;
  grad.assign(static_cast<size_t>(n), 0.0);
  if (H) H->assign(static_cast<size_t>(n) * n, 0.0);
  double ll = 0.0;
  std::vector<double> x(static_cast<size_t>(n));
  x[0] = 1.0;
  for (int64_t i = 0; i < d.N; ++i) {
    const double* g = &d.G[static_cast<size_t>(i) * d.K];
    double lambda = th[0];
    for (int32_t k = 0; k < d.K; ++k) lambda += th[k + 1] * g[k];
    if (!(lambda > 0.0)) return -INFINITY;
    const double inv = 1.0 / lambda;
    ll += std::log(lambda);
    for (int32_t k = 0; k < d.K; ++k) x[k + 1] = g[k];
    for (int a = 0; a < n; ++a) grad[a] += x[a] * inv;
    if (H) {
      const double inv2 = inv * inv;
      for (int a = 0; a < n; ++a) {
        const double xa = x[a] * inv2;
        for (int b = 0; b <= a; ++b) (*H)[a * n + b] += xa * x[b];
      }
    }
  }
  grad[0] -= d.Span;
  ll -= th[0] * d.Span;
  for (int32_t k = 0; k < d.K; ++k) {
    grad[k + 1] -= d.C[k];
    ll -= th[k + 1] * d.C[k];
  }
  if (H) {
    for (int a = 0; a < n; ++a) {
      for (int b = a + 1; b < n; ++b) (*H)[a * n + b] = (*H)[b * n + a];
    }
  }
  return ll;
}

// Solves H x = r for the symmetric positive-definite n x n matrix H by Cholesky; false
// when it is not positive-definite to working precision.
bool CHOLESKY_SOLVE(const std::vector<double>& H, int n, const std::vector<double>& r, std::vector<double>& x) {
  std::vector<double> L(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      double sum = H[i * n + j];
      for (int k = 0; k < j; ++k) sum -= L[i * n + k] * L[j * n + k];
      if (i == j) {
        if (!(sum > 1e-14 * std::fabs(H[i * n + i]) && sum > 0.0)) return false;
        L[i * n + i] = std::sqrt(sum);
      } else {
        L[i * n + j] = sum / L[j * n + j];
      }
    }
  }
  x.assign(static_cast<size_t>(n), 0.0);
  std::vector<double> y(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    double sum = r[i];
    for (int k = 0; k < i; ++k) sum -= L[i * n + k] * y[k];
    y[i] = sum / L[i * n + i];
  }
  for (int i = n - 1; i >= 0; --i) {
    double sum = y[i];
    for (int k = i + 1; k < n; ++k) sum -= L[k * n + i] * x[k];
    x[i] = sum / L[i * n + i];
  }
  return true;
}

// Whether theta meets the optimum's conditions: a relative gradient of 0 for mu and
// every weight in use, at most 0 for a weight held at 0.
bool AT_OPTIMUM(const FitData& d, const std::vector<double>& th, const std::vector<double>& grad) {
  double Largest = 0.0;
  for (const double x : th) Largest = std::max(Largest, x);
  if (std::fabs(grad[0] / d.Span) > KKT_TOLERANCE) return false;
  for (int32_t k = 0; k < d.K; ++k) {
    if (!(d.C[k] > 0.0)) continue;
    const double r = grad[k + 1] / d.C[k];
    if (r > KKT_TOLERANCE) return false;
    if (th[k + 1] > HELD_AT_ZERO * Largest && std::fabs(r) > KKT_TOLERANCE) return false;
  }
  return true;
}

// Maximises the log-likelihood over mu >= 0, w >= 0 from (mu, w): projected Newton steps
// on the parameters not held at 0, with backtracking, and an EM step (which never lowers
// the likelihood) wherever a Newton step does not climb. True when the conditions of the
// optimum hold within MaxSteps steps.
bool RUN_FIT(const FitData& d, double& mu, std::vector<double>& w, int64_t MaxSteps, int64_t& nSteps, double& LogLik) {
  const int n = d.K + 1;
  std::vector<double> th(static_cast<size_t>(n)), grad, H, next(static_cast<size_t>(n)), gnext, dir;
  th[0] = mu;
  std::copy(w.begin(), w.end(), th.begin() + 1);
  bool bDone = false;
  double ll = LOGLIK_AT(d, th, grad, &H);
  for (int64_t step = 0;; ++step) {
    if (AT_OPTIMUM(d, th, grad) || !std::isfinite(ll)) {
      bDone = std::isfinite(ll);
      nSteps += step;
      break;
    }
    if (step >= MaxSteps) {
      nSteps += step;
      break;
    }
    // The free parameters: those above 0, and those at 0 whose gradient would lift them.
    std::vector<int> Free;
    for (int a = 0; a < n; ++a) {
      if (th[a] > 0.0 || grad[a] > 0.0) Free.push_back(a);
    }
    const int f = static_cast<int>(Free.size());
    std::vector<double> Hf(static_cast<size_t>(f) * f), gf(static_cast<size_t>(f));
    for (int a = 0; a < f; ++a) {
      gf[a] = grad[Free[a]];
      for (int b = 0; b < f; ++b) Hf[a * f + b] = H[Free[a] * n + Free[b]];
    }
    bool bClimbed = false;
    if (CHOLESKY_SOLVE(Hf, f, gf, dir)) {
      for (double t = 1.0; t > 1e-10; t *= 0.5) {
        next = th;
        double rise = 0.0;
        for (int a = 0; a < f; ++a) {
          next[Free[a]] = std::max(0.0, th[Free[a]] + t * dir[a]);
          rise += grad[Free[a]] * (next[Free[a]] - th[Free[a]]);
        }
        const double llNext = LOGLIK_AT(d, next, gnext, nullptr);
        if (llNext > ll && llNext >= ll + 1e-4 * rise) {
          bClimbed = true;
          break;
        }
      }
    }
    if (!bClimbed) {
      // EM step: each parameter scaled by its expected share over its integral.
      next[0] = th[0] * (1.0 + grad[0] / d.Span);
      for (int32_t k = 0; k < d.K; ++k) {
        next[k + 1] = d.C[k] > 0.0 ? th[k + 1] * (1.0 + grad[k + 1] / d.C[k]) : th[k + 1];
      }
    }
    const double llNext = LOGLIK_AT(d, next, gnext, &H);
    if (!(llNext >= ll) && bClimbed) {
      nSteps += step;
      break;
    }
    th = next;
    ll = llNext;
    grad = gnext;
  }
  mu = th[0];
  std::copy(th.begin() + 1, th.end(), w.begin());
  LogLik = ll;
  return bDone;
}

// Inverts the symmetric positive-definite n x n matrix a in place (Gauss-Jordan); false
// when it is not positive-definite to working precision.
bool INVERT_SPD(std::vector<double>& a, int n) {
  std::vector<double> inv(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) inv[i * n + i] = 1.0;
  for (int c = 0; c < n; ++c) {
    const double pivot = a[c * n + c];
    if (!(pivot > 1e-300)) return false;
    for (int j = 0; j < n; ++j) {
      a[c * n + j] /= pivot;
      inv[c * n + j] /= pivot;
    }
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[r * n + c];
      for (int j = 0; j < n; ++j) {
        a[r * n + j] -= f * a[c * n + j];
        inv[r * n + j] -= f * inv[c * n + j];
      }
    }
  }
  a = inv;
  return true;
}

double MEAN_OF(const std::vector<double>& v) {
  return v.empty() ? 1.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

void PRODUCTIVITY_OF(double Alpha, double M0, const std::vector<double>& Magnitudes, std::vector<double>& Prod) {
  Prod.resize(Magnitudes.size());
  for (size_t i = 0; i < Magnitudes.size(); ++i) Prod[i] = std::exp(Alpha * LN10 * (Magnitudes[i] - M0));
}

// The profile log-likelihood at alpha: the EM from the given start, which it updates.
struct Profile {
  const std::vector<double>* T;
  const std::vector<double>* Mags;
  const std::vector<double>* Tau;
  int64_t MaxSteps;
  double M0;
  double mu;
  std::vector<double> w;
  int64_t nSteps = 0;
  bool bConverged = true;
};

double PROFILE_AT(Profile& p, double Alpha) {
  std::vector<double> Prod;
  PRODUCTIVITY_OF(Alpha, p.M0, *p.Mags, Prod);
  FitData d;
  MAKE_FIT_DATA(*p.T, Prod, *p.Tau, d);
  double ll = 0.0;
  if (!RUN_FIT(d, p.mu, p.w, p.MaxSteps, p.nSteps, ll)) p.bConverged = false;
  return ll;
}

}  // namespace

std::vector<double> KERNEL_SCALES(double MinScale, double MaxScale, int32_t nScales) {
  std::vector<double> Tau(static_cast<size_t>(nScales));
  for (int32_t k = 0; k < nScales; ++k) {
    const double f = nScales > 1 ? static_cast<double>(k) / (nScales - 1) : 0.0;
    Tau[k] = MinScale * std::pow(MaxScale / MinScale, f);
  }
  return Tau;
}

double MEAN_INTERVAL(const std::vector<double>& Times) {
  return Times.size() < 2 ? 0.0 : (Times.back() - Times.front()) / static_cast<double>(Times.size() - 1);
}

bool FIT_SELF_EXCITING(const std::vector<double>& Times, const std::vector<double>& Magnitudes,
                       const std::vector<double>& Scales, int64_t MaxIterations, SelfExcitingModel& model,
                       std::string& reason) {
  model = SelfExcitingModel();
  const int64_t N = static_cast<int64_t>(Times.size());
  if (N < 3 || !(Times.back() > Times.front())) {
    reason = "too few events, or no time between the first and the last, to fit";
    return false;
  }
  model.TimeUnit = MEAN_INTERVAL(Times);
  model.Tau = Scales;
  for (double& tau : model.Tau) tau /= model.TimeUnit;
  model.bMagnitudes = !Magnitudes.empty();
  const int32_t K = static_cast<int32_t>(Scales.size());
  std::vector<double> T(static_cast<size_t>(N));
  for (int64_t i = 0; i < N; ++i) T[i] = (Times[i] - Times.front()) / model.TimeUnit;
  if (model.bMagnitudes) model.M0 = *std::min_element(Magnitudes.begin(), Magnitudes.end());

  // Start: half the events to the background, the rest spread over the scales.
  Profile p{&T, &Magnitudes, &model.Tau, MaxIterations, model.M0, 0.5, std::vector<double>(K, 0.5 / K)};
  if (model.bMagnitudes) {
    // Golden-section search of the profile likelihood over alpha.
    const double g = 0.6180339887498949;
    double a = 0.0, b = ALPHA_UPPER;
    double x1 = b - g * (b - a), x2 = a + g * (b - a);
    double f1 = PROFILE_AT(p, x1), f2 = PROFILE_AT(p, x2);
    while (b - a > 1e-3) {
      if (f1 >= f2) {
        b = x2, x2 = x1, f2 = f1;
        x1 = b - g * (b - a);
        f1 = PROFILE_AT(p, x1);
      } else {
        a = x1, x1 = x2, f1 = f2;
        x2 = a + g * (b - a);
        f2 = PROFILE_AT(p, x2);
      }
    }
    model.Alpha = 0.5 * (a + b);
    // alpha's standard error from the curvature of the profile around it.
    const double h = 0.05;
    const double c = std::max(model.Alpha, h);
    const double fm = PROFILE_AT(p, c - h), fp = PROFILE_AT(p, c + h), f0 = PROFILE_AT(p, c);
    const double curv = -(fp - 2.0 * f0 + fm) / (h * h);
    model.AlphaSE = curv > 0.0 ? 1.0 / std::sqrt(curv) : NAN;
  }
  std::vector<double> Prod;
  if (model.bMagnitudes) PRODUCTIVITY_OF(model.Alpha, model.M0, Magnitudes, Prod);
  FitData d;
  MAKE_FIT_DATA(T, Prod, model.Tau, d);
  p.bConverged = true;
  const bool bConverged = RUN_FIT(d, p.mu, p.w, MaxIterations, p.nSteps, model.LogLik) && p.bConverged;
  model.nIterations = p.nSteps;
  model.Mu = p.mu;
  model.Weight = p.w;
  model.MeanProductivity = MEAN_OF(Prod);
  model.Branching = model.MeanProductivity * std::accumulate(p.w.begin(), p.w.end(), 0.0);
  // A branching ratio of 1 or more is the diagnosis even where the maximisation, chasing
  // it, did not settle.
  if (!(model.Branching < 1.0)) {
    reason = "the fitted branching ratio is " + std::to_string(model.Branching) +
             ", not below 1: the self-exciting model does not describe this catalogue as a stationary process";
    return false;
  }
  if (!bConverged) {
    reason = "the fit of the self-exciting model did not converge in " + std::to_string(MaxIterations) +
             " steps (branching ratio " + std::to_string(model.Branching) + " when it stopped)";
    return false;
  }
  // Standard errors: the observed information of mu and the weights in use, inverted.
  double Largest = model.Mu;
  for (const double x : model.Weight) Largest = std::max(Largest, x);
  std::vector<int32_t> Active{-1};
  for (int32_t k = 0; k < K; ++k) {
    if (model.Weight[k] > HELD_AT_ZERO * Largest) Active.push_back(k);
  }
  const int n = static_cast<int>(Active.size());
  std::vector<double> Info(static_cast<size_t>(n) * n, 0.0);
  std::vector<double> x(static_cast<size_t>(n));
  for (int64_t i = 0; i < N; ++i) {
    const double* g = &d.G[static_cast<size_t>(i) * K];
    double lambda = model.Mu;
    for (int32_t k = 0; k < K; ++k) lambda += model.Weight[k] * g[k];
    for (int a = 0; a < n; ++a) x[a] = Active[a] < 0 ? 1.0 : g[Active[a]];
    const double inv2 = 1.0 / (lambda * lambda);
    for (int a = 0; a < n; ++a) {
      for (int b = 0; b < n; ++b) Info[a * n + b] += x[a] * x[b] * inv2;
    }
  }
  model.WeightSE.assign(static_cast<size_t>(K), 0.0);
  if (INVERT_SPD(Info, n)) {
    model.MuSE = std::sqrt(std::max(0.0, Info[0]));
    double VarSum = 0.0;
    for (int a = 1; a < n; ++a) {
      model.WeightSE[Active[a]] = std::sqrt(std::max(0.0, Info[a * n + a]));
      for (int b = 1; b < n; ++b) VarSum += Info[a * n + b];
    }
    double Var = model.MeanProductivity * model.MeanProductivity * std::max(0.0, VarSum);
    if (model.bMagnitudes) {
      // n = (sum w) x mean productivity: the mean's own sampling spread, and its change
      // with alpha times alpha's error.
      const double WeightSum = std::accumulate(model.Weight.begin(), model.Weight.end(), 0.0);
      double Spread = 0.0, Slope = 0.0;
      for (size_t i = 0; i < Prod.size(); ++i) {
        Spread += (Prod[i] - model.MeanProductivity) * (Prod[i] - model.MeanProductivity);
        Slope += Prod[i] * LN10 * (Magnitudes[i] - model.M0);
      }
      Spread /= static_cast<double>(Prod.size()) * static_cast<double>(Prod.size() - 1);
      Slope /= static_cast<double>(Prod.size());
      Var += WeightSum * WeightSum * (Spread + (std::isfinite(model.AlphaSE) ? Slope * Slope * model.AlphaSE * model.AlphaSE : 0.0));
    }
    model.BranchingSE = std::sqrt(Var);
  } else {
    model.MuSE = model.BranchingSE = NAN;
    std::fill(model.WeightSE.begin(), model.WeightSE.end(), NAN);
  }
  return true;
}

void PRODUCTIVITIES(const SelfExcitingModel& model, const std::vector<double>& Magnitudes,
                    std::vector<double>& Productivity) {
  if (!model.bMagnitudes) {
    Productivity.clear();
    return;
  }
  PRODUCTIVITY_OF(model.Alpha, model.M0, Magnitudes, Productivity);
}

void EXCITATION_AT_EVENTS(const SelfExcitingModel& model, const std::vector<double>& Times,
                          const std::vector<double>& Productivity, std::vector<double>& Excitation,
                          std::vector<double>& Integral) {
  const size_t N = Times.size();
  Excitation.assign(N, 0.0);
  Integral.assign(N, 0.0);
  for (size_t k = 0; k < model.Tau.size(); ++k) {
    if (model.Weight[k] <= 0.0) continue;
    const double c = model.Weight[k] / model.Tau[k];
    // A: sum over earlier j of k_j exp(-(t_i - t_j) / tau); S: sum of k_j. The integral
    // of this scale's excitation up to t_i is w (S - A).
    double A = 0.0, S = 0.0;
    for (size_t i = 1; i < N; ++i) {
      const double k_prev = Productivity.empty() ? 1.0 : Productivity[i - 1];
      A = (A + k_prev) * std::exp(-(Times[i] - Times[i - 1]) / model.Tau[k]);
      S += k_prev;
      Excitation[i] += c * A;
      Integral[i] += model.Weight[k] * (S - A);
    }
  }
}

namespace {

double EXPONENTIAL(RandomState& r) { return -std::log1p(-UNIFORM(r)); }

int64_t POISSON_COUNT(double Mean, RandomState& r) {
  int64_t n = 0;
  for (double s = EXPONENTIAL(r); s < Mean; s += EXPONENTIAL(r)) ++n;
  return n;
}

}  // namespace

bool SIMULATE_SELF_EXCITING(const SelfExcitingModel& model, const std::vector<double>& Magnitudes, double Horizon,
                            size_t Cap, RandomState& r, std::vector<double>& Times, std::vector<double>& Mags) {
  std::vector<double> T, M;
  const double WeightSum = std::accumulate(model.Weight.begin(), model.Weight.end(), 0.0);
  const auto draw_magnitude = [&]() {
    return Magnitudes.empty() ? 0.0 : Magnitudes[UNIFORM_BELOW(r, Magnitudes.size())];
  };
  for (double t = EXPONENTIAL(r) / model.Mu; t < Horizon; t += EXPONENTIAL(r) / model.Mu) {
    T.push_back(t);
    M.push_back(draw_magnitude());
  }
  for (size_t i = 0; i < T.size(); ++i) {  // the lists grow while they are walked
    const double Mean =
        WeightSum * (model.bMagnitudes ? std::exp(model.Alpha * LN10 * (M[i] - model.M0)) : 1.0);
    for (int64_t c = POISSON_COUNT(Mean, r); c > 0; --c) {
      // The child's scale, in proportion to its weight, then its delay.
      double u = UNIFORM(r) * WeightSum;
      size_t k = 0;
      while (k + 1 < model.Weight.size() && u >= model.Weight[k]) u -= model.Weight[k++];
      const double Child = T[i] + model.Tau[k] * EXPONENTIAL(r);
      const double m = draw_magnitude();
      if (Child < Horizon) {
        T.push_back(Child);
        M.push_back(m);
      }
    }
    if (T.size() > Cap) return false;
  }
  std::vector<size_t> Order(T.size());
  std::iota(Order.begin(), Order.end(), size_t{0});
  std::stable_sort(Order.begin(), Order.end(), [&](size_t a, size_t b) { return T[a] < T[b]; });
  Times.resize(T.size());
  Mags.resize(T.size());
  for (size_t i = 0; i < Order.size(); ++i) {
    Times[i] = T[Order[i]];
    Mags[i] = M[Order[i]];
  }
  return true;
}
