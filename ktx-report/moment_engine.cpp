#include "moment_engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

#include "likelihood.h"
#include "storage.h"

namespace {

// Two doubles, element by element (GCC's and Clang's vector extension; one SSE2 register).
typedef double V2 __attribute__((vector_size(16)));

// Beyond this the three-part pi/2 below no longer gives an exact quadrant product.
constexpr double SINCOS_REACH = 0x1p19;
constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
constexpr double PIO2_1 = 1.57079632673412561417e+00;  // the first 33 bits of pi/2
constexpr double PIO2_2 = 6.07710050630396597660e-11;  // the next 33
constexpr double PIO2_3 = 2.02226624871116645580e-21;  // the rest
constexpr double ROUNDING_MAGIC = 0x1.8p52;

// cos x and sin x within a few 1e-16: the quadrant q from x 2/pi, the remainder
// r = x - q pi/2 in [-pi/4, pi/4] by the three-part pi/2, and Taylor polynomials in
// z = r^2 to the 16th and 17th power of r (their cut below 1e-17 there), each evaluated
// in pairs of powers so that its chain of dependent steps stays short; the quadrant
// picks and signs them without a branch. Far arguments go to the library.
inline void SINCOS(double x, double& c, double& s) {
  if (!(std::fabs(x) < SINCOS_REACH)) {
    c = std::cos(x);
    s = std::sin(x);
    return;
  }
  const double q = (x * TWO_OVER_PI + ROUNDING_MAGIC) - ROUNDING_MAGIC;
  const double r = ((x - q * PIO2_1) - q * PIO2_2) - q * PIO2_3;
  const double z = r * r, z2 = z * z, z4 = z2 * z2;
  const double cr = ((1.0 - 0.5 * z) + (1.0 / 24 - z / 720) * z2) +
                    ((1.0 / 40320 - z / 3628800) + (1.0 / 479001600 - z / 87178291200.0) * z2) * z4 +
                    (1.0 / 20922789888000.0) * (z4 * z4);
  const double sp = ((-1.0 / 6 + z / 120) + (-1.0 / 5040 + z / 362880) * z2) +
                    ((-1.0 / 39916800 + z / 6227020800.0) + (-1.0 / 1307674368000.0 + z / 355687428096000.0) * z2) * z4;
  const double sr = r + (r * z) * sp;
  const int64_t iq = static_cast<int64_t>(q);
  const double c0 = (iq & 1) ? sr : cr;
  const double s0 = (iq & 1) ? cr : sr;
  c = ((iq + 1) & 2) ? -c0 : c0;
  s = (iq & 2) ? -s0 : s0;
}

// Extends the window's moments to M_1 .. M_K: each further power of exp(i y_j) by one
// complex product per event, summed in four parts.
void MOMENT_EXTEND(MomentWindow& w, int32_t K) {
  const int32_t n = w.nTimes;
  w.C.resize(static_cast<size_t>(std::max<int32_t>(K, w.nMoments)));
  w.S.resize(w.C.size());
  double* pr = w.PowRe.data();
  double* pi = w.PowIm.data();
  const double* zr = w.Cos.data();
  const double* zi = w.Sin.data();
  for (int32_t k = w.nMoments + 1; k <= K; ++k) {
    if (k == 1) {
      std::copy(zr, zr + n, pr);
      std::copy(zi, zi + n, pi);
    } else {
      for (int32_t j = 0; j < n; ++j) {
        const double re = pr[j] * zr[j] - pi[j] * zi[j];
        pi[j] = pr[j] * zi[j] + pi[j] * zr[j];
        pr[j] = re;
      }
    }
    double c[4] = {0, 0, 0, 0}, s[4] = {0, 0, 0, 0};
    int32_t j = 0;
    for (; j + 4 <= n; j += 4) {
      for (int l = 0; l < 4; ++l) {
        c[l] += pr[j + l];
        s[l] += pi[j + l];
      }
    }
    for (; j < n; ++j) {
      c[0] += pr[j];
      s[0] += pi[j];
    }
    w.C[k - 1] = (c[0] + c[1]) + (c[2] + c[3]);
    w.S[k - 1] = (s[0] + s[1]) + (s[2] + s[3]);
  }
  w.nMoments = std::max(w.nMoments, K);
}

}  // namespace

void MOMENT_WINDOW_LOAD(MomentWindow& w, const float* Times, int32_t nTimes, float Omega) {
  w.nTimes = nTimes;
  w.Omega = Omega;
  w.TLast = Times[nTimes - 1];
  w.nMoments = 0;
  const size_t n = static_cast<size_t>(nTimes);
  if (w.Cos.size() < n) {
    w.Cos.resize(n);
    w.Sin.resize(n);
    w.PowRe.resize(n);
    w.PowIm.resize(n);
  }
  const double dOmega = Omega;
  w.InvOmega = 1.0 / dOmega;
  // y_j as FUNCTI forms it for a window that starts at 0.
  for (int32_t j = 0; j < nTimes; ++j) SINCOS(static_cast<double>(Times[j]) * dOmega, w.Cos[j], w.Sin[j]);
  SINCOS(static_cast<double>(w.TLast) * dOmega, w.CosEnd, w.SinEnd);
}

void MOMENT_AMPLITUDE(MomentWindow& w, float A, MomentAmplitude& a) {
  a.A = A;
  a.Base = 0.0;
  a.nTerms = 0;
  const double dA = A;
  if (dA == 0.0) return;  // every term log(1 + 0 cos x) is 0
  if (!(dA > 0.0 && dA < 1.0)) {
    a.nTerms = -1;
    return;
  }
  const double n = w.nTimes;
  const double s = std::sqrt((1.0 - dA) * (1.0 + dA));
  const double r = dA / (1.0 + s);
  // The fewest terms whose tail bound is below the tolerance.
  int32_t K = 0;
  double rK1 = r;  // r^(K+1)
  while (2.0 * n * rK1 / ((K + 1) * (1.0 - r)) > MOMENT_TOLERANCE) {
    if (++K > MOMENT_TERMS_MAX) {
      a.nTerms = -1;
      return;
    }
    rK1 *= r;
  }
  // log((1 + s) / 2) = log1p(-(1 - s) / 2), 1 - s = A^2 / (1 + s) without cancellation
  a.Base = n * std::log1p(-0.5 * (dA * dA / (1.0 + s)));
  K = std::max<int32_t>(MOMENT_BLOCK, (K + MOMENT_BLOCK - 1) / MOMENT_BLOCK * MOMENT_BLOCK);
  MOMENT_EXTEND(w, K);
  a.nTerms = K;
  a.Alpha.resize(static_cast<size_t>(K));
  a.Beta.resize(static_cast<size_t>(K));
  double rk = 1.0;
  for (int32_t k = 1; k <= K; ++k) {
    rk *= r;
    const double ck = (k % 2 == 1 ? 2.0 : -2.0) * rk / k;
    a.Alpha[k - 1] = ck * w.C[k - 1];
    a.Beta[k - 1] = ck * w.S[k - 1];
  }
}

float MOMENT_FUNCTI(const MomentWindow& w, const MomentAmplitude& a, float FI) {
  const double dA = a.A;
  double cF, sF;
  SINCOS(static_cast<double>(FI), cF, sF);
  // FUNCTI_HEAD, n log(T / Lambda), with sin(T Omega + FI) by the angle sum, S rounded to
  // float as FUNCTI_HEAD rounds it, and one division where FUNCTI_HEAD takes three (their
  // roundings are far below the sum's).
  const double T = w.TLast;
  const float S = static_cast<float>(w.SinEnd * cF + w.CosEnd * sF);
  const double Lambda = T + (static_cast<double>(S) - sF) * dA * w.InvOmega;
  const double dr = static_cast<float>(w.nTimes);
  double sum = dr * std::log(T / Lambda) + a.Base;
  if (a.nTerms < 0) {
    for (int32_t j = 0; j < w.nTimes; ++j) sum += std::log(1.0 + dA * (w.Cos[j] * cF - w.Sin[j] * sF));
  } else if (a.nTerms > 0) {
    // Re(M_k exp(i k FI)) block by block: the powers exp(i k FI) of a block (a tree of
    // products, three deep), then the next block's by one product with exp(8 i FI). Each
    // vector holds two consecutive k, each element formed by the same operations.
    const double c2 = cF * cF - sF * sF, s2 = 2.0 * cF * sF;
    const double c3 = c2 * cF - s2 * sF, s3 = c2 * sF + s2 * cF;
    const double c4 = c2 * c2 - s2 * s2, s4 = 2.0 * c2 * s2;
    V2 pr[4], pi[4], acc[4];
    pr[0] = V2{cF, c2};
    pi[0] = V2{sF, s2};
    pr[1] = V2{c3, c4};
    pi[1] = V2{s3, s4};
    pr[2] = pr[0] * c4 - pi[0] * s4;
    pi[2] = pr[0] * s4 + pi[0] * c4;
    pr[3] = pr[1] * c4 - pi[1] * s4;
    pi[3] = pr[1] * s4 + pi[1] * c4;
    const double br = pr[3][1], bi = pi[3][1];
    for (int v = 0; v < 4; ++v) acc[v] = V2{0.0, 0.0};
    const double* Alpha = a.Alpha.data();
    const double* Beta = a.Beta.data();
    for (int32_t k0 = 0; k0 < a.nTerms; k0 += MOMENT_BLOCK) {
      for (int v = 0; v < 4; ++v) {
        V2 al, be;
        std::memcpy(&al, Alpha + k0 + 2 * v, sizeof al);
        std::memcpy(&be, Beta + k0 + 2 * v, sizeof be);
        acc[v] += al * pr[v] - be * pi[v];
        const V2 re = pr[v] * br - pi[v] * bi;
        pi[v] = pr[v] * bi + pi[v] * br;
        pr[v] = re;
      }
    }
    const V2 total = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    sum += total[0] + total[1];
  }
  return static_cast<float>(sum);
}

namespace {

// FIND_AFI's searches, each evaluation by the series.
float MOMENT_SEARCH(MomentWindow& w, MomentAmplitude& a) {
  GoldenSearch amplitude;
  GOLDEN_START(amplitude, AMPLITUDE_UPPER);
  float value;
  do {
    MOMENT_AMPLITUDE(w, amplitude.Trial, a);
    GoldenSearch phase;
    GOLDEN_START(phase, PHASE_UPPER);
    do {
      value = MOMENT_FUNCTI(w, a, phase.Trial);
    } while (GOLDEN_FEED(phase, value));
  } while (GOLDEN_FEED(amplitude, value));
  return value;
}

struct MomentWorker {
  std::vector<float> Times;
  MomentWindow Window;
  MomentAmplitude Amplitude;
  int64_t iWindow = -1;
};

}  // namespace

void SEARCH_MOMENTS(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik,
                    const ScanProgress& progress, int nThreads) {
  const int64_t nSearches = SEARCH_COUNT(layout);
  if (nSearches <= 0) return;
  const int32_t n = layout.iTwindow;
  const int nWorkers = static_cast<int>(std::min<int64_t>(std::max(nThreads, 1), nSearches));
  const char* const WORK_TABLES = "the moment engine's work tables";
  const uint64_t perWorker = static_cast<uint64_t>(n) * (sizeof(float) + 4 * sizeof(double)) +
                             4 * static_cast<uint64_t>(MOMENT_TERMS_MAX) * sizeof(double) + sizeof(MomentWorker);
  CHECK_STORAGE(static_cast<uint64_t>(nSearches) + static_cast<uint64_t>(nWorkers) * perWorker, WORK_TABLES);
  std::vector<MomentWorker> workers;
  std::unique_ptr<std::atomic<uint8_t>[]> Done;
  {
    const StoragePurpose purpose(WORK_TABLES);
    workers.resize(static_cast<size_t>(nWorkers));
    for (MomentWorker& W : workers) {
      W.Times.resize(static_cast<size_t>(n));
      W.Window.Cos.resize(static_cast<size_t>(n));
      W.Window.Sin.resize(static_cast<size_t>(n));
      W.Window.PowRe.resize(static_cast<size_t>(n));
      W.Window.PowIm.resize(static_cast<size_t>(n));
      W.Window.C.reserve(MOMENT_TERMS_MAX);
      W.Window.S.reserve(MOMENT_TERMS_MAX);
      W.Amplitude.Alpha.reserve(MOMENT_TERMS_MAX);
      W.Amplitude.Beta.reserve(MOMENT_TERMS_MAX);
    }
    Done.reset(new std::atomic<uint8_t>[nSearches]);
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
  const auto WORK = [&](MomentWorker& W, bool bCaller) {
    while (!bStop.load(std::memory_order_relaxed)) {
      const int64_t g = Next.fetch_add(1, std::memory_order_relaxed);
      if (g >= nSearches) break;
      const int64_t m = g / nPeriods + 1;
      const int64_t p = g % nPeriods + 1;
      if (W.iWindow != m) {
        NORMALISE_WINDOW(layout, EventTimes, m, W.Times.data());
        W.iWindow = m;
      }
      MOMENT_WINDOW_LOAD(W.Window, W.Times.data(), n, NODE_OMEGA(layout, p));
      DeltaLogLik[RESULT_SLOT(layout, m, p)] = MOMENT_SEARCH(W.Window, W.Amplitude);
      Done[g].store(1, std::memory_order_release);
      if (bCaller) REPORT();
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
