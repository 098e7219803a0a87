// The simulations' moment engine against the plain likelihood and the plain scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "dispatch.h"
#include "engine.h"
#include "layout.h"
#include "likelihood.h"
#include "moment_engine.h"
#include "null_refinement.h"
#include "null_scan.h"
#include "simulate.h"
#include "search.h"

namespace {

// The kinds this processor runs: every one's kernel must give the same doubles.
std::vector<EngineKind> RUNNABLE_KINDS() {
  std::vector<EngineKind> kinds;
  for (const EngineKind kind : ENGINE_KINDS()) {
    if (ENGINE_SUPPORTED(kind)) kinds.push_back(kind);
  }
  return kinds;
}

// n times from 0, Poisson or strongly modulated at a period of a few events.
std::vector<float> WINDOW(int32_t n, bool bModulated, std::mt19937_64& rng) {
  std::exponential_distribution<double> gap(1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<float> t;
  double now = 0.0;
  while (static_cast<int32_t>(t.size()) < n) {
    t.push_back(static_cast<float>(now));
    do {
      now += gap(rng) / 2.0;
    } while (bModulated && unit(rng) * 2.0 > 1.0 + 0.9 * std::cos(6.283185307179586 * now / 7.0));
  }
  return t;
}

// FUNCTI's float chain rounds once per event; the series sums in double. So the two lie
// within n half-units of the last place of the chain's largest partial sum, plus the
// series' tolerance and a little for the head's float sine.
TEST(MomentEngine, SeriesGivesFunctiWithinItsChainsRounding) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int64_t nSeries = 0, nPlain = 0;
  for (int32_t n : {2, 17, 200, 1000}) {
    for (bool bModulated : {false, true}) {
      const std::vector<float> t = WINDOW(n, bModulated, rng);
      for (float Omega : {0.02f, 0.9f, 3.0f}) {
        MomentWindow w;
        MomentAmplitude a;
        MOMENT_WINDOW_LOAD(w, t.data(), n, Omega);
        for (float A : {0.0f, 1e-6f, 0.05f, 0.382f, 0.618f, 0.9f, 0.99f, 0.9995f, 1.0f}) {
          MOMENT_AMPLITUDE(w, A, a);
          (a.nTerms < 0 ? nPlain : nSeries) += 1;
          for (int i = 0; i < 6; ++i) {
            const float FI = static_cast<float>(6.2831855 * unit(rng));
            const float exact = FUNCTI(A, FI, Omega, n, t.data(), 0.0f);
            const float got = MOMENT_FUNCTI(w, a, FI, ENGINE_PORTABLE);
            for (const EngineKind kind : RUNNABLE_KINDS()) {
              const float other = MOMENT_FUNCTI(w, a, FI, kind);
              EXPECT_TRUE(std::memcmp(&got, &other, sizeof got) == 0) << ENGINE_NAME(kind) << ": " << other << " vs " << got;
            }
            if (!std::isfinite(exact)) {
              EXPECT_FALSE(std::isfinite(got) && std::fabs(got) < 1e30f) << exact << " " << got;
              continue;
            }
            double largest = std::fabs(exact);
            float F = FUNCTI_HEAD(A, FI, Omega, n, t[n - 1], 0.0f);
            for (int32_t j = 0; j < n; ++j) {
              largest = std::max(largest, static_cast<double>(std::fabs(F)));
              F = static_cast<float>(std::log(1.0 + static_cast<double>(A) * std::cos(static_cast<double>(t[j]) * Omega + FI)) +
                                     static_cast<double>(F));
            }
            const double bound = (n + 2) * 0x1p-24 * largest + 2 * MOMENT_TOLERANCE + 1e-5;
            EXPECT_LE(std::fabs(static_cast<double>(got) - exact), bound)
                << "n " << n << " Omega " << Omega << " A " << A << " FI " << FI << ": " << got << " vs " << exact;
          }
        }
      }
    }
  }
  EXPECT_GT(nSeries, 0);  // both ways were compared
  EXPECT_GT(nPlain, 0);
}

// Whole scans: every increment within MOMENT_MARGIN of the value of the plain
// scan's (a search that met a near tie where the other branch may lead elsewhere is the
// exact engine's own). Neither the threads (and so which searches share a vector pass)
// nor the instruction set change anything.
TEST(MomentEngine, ScanAgreesWithThePlainScanAndIgnoresTheThreads) {
  std::mt19937_64 rng(8);
  for (bool bModulated : {false, true}) {
    const std::vector<float> t = WINDOW(900, bModulated, rng);
    const ScanLayout layout = MAKE_SCAN_LAYOUT(900, 12, 150, 75);
    const size_t nValues = static_cast<size_t>(SEARCH_COUNT(layout));
    std::vector<float> Plain(nValues), One(nValues), Three(nValues);
    SEARCH_REFERENCE(layout, t.data(), Plain.data(), nullptr);
    std::vector<int64_t> Reported;
    SEARCH_MOMENTS(layout, t.data(), One.data(), [&](int32_t m, int32_t p) { Reported.push_back((m - 1) * 12 + p - 1); }, 1);
    SEARCH_MOMENTS(layout, t.data(), Three.data(), nullptr, 3);
    EXPECT_EQ(One, Three);
    for (const EngineKind kind : RUNNABLE_KINDS()) {
      std::vector<float> Kind(nValues);
      SEARCH_MOMENTS(layout, t.data(), Kind.data(), nullptr, 2, kind);
      EXPECT_EQ(Kind, One) << ENGINE_NAME(kind);
    }
    ASSERT_EQ(Reported.size(), nValues);
    for (size_t g = 0; g < nValues; ++g) EXPECT_EQ(Reported[g], static_cast<int64_t>(g));
    for (size_t g = 0; g < nValues; ++g) {
      const double d = std::fabs(static_cast<double>(One[g]) - Plain[g]);
      EXPECT_LE(d, MOMENT_MARGIN(Plain[g], 150)) << g;
    }
  }
}

// Searches that end at the vertex of their bracket (amplitude and phase) end where the
// golden steps would have: these Poisson windows (simulations 90, 337, 340 and 1000 of
// seed 1, 200 events, 40 nodes) have amplitude profiles of several branches (their phase
// searches turning to another maximum within a narrow amplitude bracket), where a vertex
// taken across branches ended up to 0.015 away from the exact value.
TEST(MomentEngine, SearchesEndingAtTheirVertexStayOnTheExactBranch) {
  const int32_t W = 200, P = 40;
  const std::vector<int64_t> Sims = {90, 337, 340, 1000};
  const int32_t nWindows = static_cast<int32_t>(Sims.size());
  std::vector<float> Catalogue(static_cast<size_t>(nWindows) * W);
  std::vector<double> Work;
  const MakeWindow make = POISSON_NULL_WINDOW(1, W);
  for (int32_t k = 0; k < nWindows; ++k) make(Sims[static_cast<size_t>(k)], Catalogue.data() + static_cast<size_t>(k) * W, Work);
  const ScanLayout layout = MAKE_SCAN_LAYOUT(nWindows * W, P, W, W);
  const size_t nValues = static_cast<size_t>(SEARCH_COUNT(layout));
  std::vector<float> Exact(nValues), Moments(nValues);
  SEARCH_FAST(layout, Catalogue.data(), Exact.data(), nullptr, ENGINE_BEST(), 2);
  SEARCH_MOMENTS(layout, Catalogue.data(), Moments.data(), nullptr, 2);
  for (size_t g = 0; g < nValues; ++g) {
    const double d = std::fabs(static_cast<double>(Moments[g]) - Exact[g]);
    EXPECT_LE(d, MOMENT_MARGIN(Exact[g], W)) << g;
  }
}

// The refinement's promise on a small Poisson null, over the period grid and at a period
// chosen beforehand: every comparison of an observed value with a null cell, and with a
// null window's largest cell, comes out as on the exact engine's cells. The observed
// values include exact null cells themselves (ties) and values a hair away from them.
// Every cell the refinement changes takes the exact engine's float, on any thread count.
TEST(MomentEngine, RefinedCellsRankAsTheExactEnginesCells) {
  const int64_t N = 40;
  const int32_t W = 80;
  struct Case { int32_t P; double FixedPeriod; };
  for (const Case c : {Case{8, 0.0}, Case{1, 17.5}}) {
    const int32_t P = c.P;
    Progress progress;
    std::vector<float> Exact, Moments;
    SIMULATE_POISSON_NULL(3, N, W, P, REPORT_ENGINE(2), Exact, progress, c.FixedPeriod);
    SIMULATE_POISSON_NULL(3, N, W, P, SIMULATION_ENGINE(2, false), Moments, progress, c.FixedPeriod);
    std::vector<float> Observed;
    for (size_t i = 0; i < Exact.size(); i += 7) {
      Observed.push_back(Exact[i]);
      Observed.push_back(std::nextafter(Exact[i], INFINITY));
      Observed.push_back(std::nextafter(Exact[i], -INFINITY));
    }
    for (int64_t s = 0; s < N; s += 4) {
      Observed.push_back(*std::max_element(Exact.begin() + s * P, Exact.begin() + (s + 1) * P));
    }
    Observed.push_back(NAN);
    std::vector<float> Cells = Moments;
    // Observed values this dense want more than the share a run searches again by
    // default: no limit here, and the limit below.
    const RefineCounts counts = REFINE_NULL_CELLS(POISSON_NULL_WINDOW(3, W), N, W, P, Observed.data(), Observed.size(),
                                                  1, Cells, progress, c.FixedPeriod, 1.0);
    EXPECT_GT(counts.nCells, 0);
    EXPECT_LT(counts.nCells, static_cast<int64_t>(Cells.size()));
    EXPECT_EQ(counts.nBeyond, 0);
    int64_t nChanged = 0;
    for (size_t i = 0; i < Cells.size(); ++i) {
      if (!(Cells[i] == Moments[i])) {
        ++nChanged;
        EXPECT_EQ(Cells[i], Exact[i]) << "cell " << i;
      }
    }
    EXPECT_EQ(nChanged, counts.nChanged);
    std::vector<float> OnThree = Moments;
    REFINE_NULL_CELLS(POISSON_NULL_WINDOW(3, W), N, W, P, Observed.data(), Observed.size(), 3, OnThree, progress,
                      c.FixedPeriod, 1.0);
    EXPECT_EQ(OnThree, Cells);
    // Limited to a share: so many cells, the candidates for a window's largest first, so
    // that with several nodes (fewer such candidates than the share) the windows' largest
    // cells still rank as the exact engine's; every cell either the moment engine's or the
    // exact engine's.
    std::vector<float> Limited = Moments;
    const double Share = 0.5 * static_cast<double>(counts.nCells) / static_cast<double>(Cells.size());
    const RefineCounts part = REFINE_NULL_CELLS(POISSON_NULL_WINDOW(3, W), N, W, P, Observed.data(), Observed.size(), 2,
                                                Limited, progress, c.FixedPeriod, Share, 0);
    EXPECT_EQ(part.nCells, static_cast<int64_t>(Share * static_cast<double>(Cells.size())));
    EXPECT_EQ(part.nCells + part.nBeyond, counts.nCells);
    for (size_t i = 0; i < Cells.size(); ++i) EXPECT_TRUE(Limited[i] == Moments[i] || Limited[i] == Exact[i]) << i;
    const auto MAXIMA = [&](const std::vector<float>& v) {
      std::vector<float> m;
      for (int64_t s = 0; s < N; ++s) m.push_back(*std::max_element(v.begin() + s * P, v.begin() + (s + 1) * P));
      return m;
    };
    const std::vector<float> ExactMaxima = MAXIMA(Exact), Maxima = MAXIMA(Cells), LimitedMaxima = MAXIMA(Limited);
    for (const float v : Observed) {
      const auto REACHING = [v](const std::vector<float>& x) {
        return std::count_if(x.begin(), x.end(), [v](float y) { return y >= v; });
      };
      EXPECT_EQ(REACHING(Cells), REACHING(Exact)) << v << " period " << c.FixedPeriod;
      EXPECT_EQ(REACHING(Maxima), REACHING(ExactMaxima)) << v << " period " << c.FixedPeriod;
      if (P > 1) {
        EXPECT_EQ(REACHING(LimitedMaxima), REACHING(ExactMaxima)) << v;
      }
    }
  }
}

// The kernels' pieces on their own: every kind gives the portable kind's doubles, the
// sines, cosines and logarithms lie within a few units of the last place of the
// library's, and a logarithm outside the polynomial's domain is the library's own.
TEST(MomentEngine, KernelPiecesAgreeAcrossKindsAndWithTheLibrary) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  constexpr int32_t n = 4 * MOMENT_EVENT_BLOCK;
  std::vector<float> Times(n);
  for (float& t : Times) t = static_cast<float>(1000.0 * unit(rng));
  std::vector<double> x(n);
  for (int32_t j = 0; j < n; ++j) x[j] = std::exp(80.0 * (unit(rng) - 0.5));
  const double special[] = {0.0, -1.0, 1.0, 0x1p-1074, 0x1p-1022, 0x1.fffffffffffffp1023, INFINITY, NAN, 0.7071067811865476,
                            1.4142135623730951};
  std::copy(std::begin(special), std::end(special), x.begin());
  const MomentKernel portable = MOMENT_KERNEL_OF(ENGINE_PORTABLE);
  std::vector<double> Cos(n), Sin(n), PowRe(n), PowIm(n), C(12), S(12), Logs(n);
  ASSERT_TRUE(portable.SinCos(Times.data(), n, 0.7, Cos.data(), Sin.data()));
  portable.Moments(Cos.data(), Sin.data(), PowRe.data(), PowIm.data(), n, 0, 12, C.data(), S.data());
  portable.Logs(x.data(), Logs.data(), n);
  for (int32_t j = 0; j < n; ++j) {
    const double y = static_cast<double>(Times[j]) * 0.7;
    EXPECT_NEAR(Cos[j], std::cos(y), 4e-16) << y;
    EXPECT_NEAR(Sin[j], std::sin(y), 4e-16) << y;
    const double want = std::log(x[j]);
    if (j < 3 || j == 6 || j == 7) {
      EXPECT_TRUE(std::memcmp(&Logs[j], &want, sizeof want) == 0) << x[j] << ": " << Logs[j] << " vs " << want;
    } else {
      EXPECT_NEAR(Logs[j], want, 4e-16 * std::max(1.0, std::fabs(want))) << x[j];
    }
  }
  for (const EngineKind kind : RUNNABLE_KINDS()) {
    const MomentKernel k = MOMENT_KERNEL_OF(kind);
    std::vector<double> Cos2(n), Sin2(n), PowRe2(n), PowIm2(n), C2(12), S2(12), Logs2(n);
    k.SinCos(Times.data(), n, 0.7, Cos2.data(), Sin2.data());
    // In two steps, as a window's moments are extended amplitude by amplitude.
    k.Moments(Cos.data(), Sin.data(), PowRe2.data(), PowIm2.data(), n, 0, 5, C2.data(), S2.data());
    k.Moments(Cos.data(), Sin.data(), PowRe2.data(), PowIm2.data(), n, 5, 12, C2.data(), S2.data());
    k.Logs(x.data(), Logs2.data(), n);
    const auto SAME = [](const std::vector<double>& a, const std::vector<double>& b) {
      return std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    };
    EXPECT_TRUE(SAME(Cos, Cos2) && SAME(Sin, Sin2)) << ENGINE_NAME(kind);
    EXPECT_TRUE(SAME(C, C2) && SAME(S, S2)) << ENGINE_NAME(kind);
    EXPECT_TRUE(SAME(Logs, Logs2)) << ENGINE_NAME(kind);
  }
  // The moments are the sums they stand for.
  for (int k = 1; k <= 12; ++k) {
    double c = 0.0, s = 0.0;
    for (int32_t j = 0; j < n; ++j) {
      c += std::cos(k * static_cast<double>(Times[j]) * 0.7);
      s += std::sin(k * static_cast<double>(Times[j]) * 0.7);
    }
    EXPECT_NEAR(C[k - 1], c, 1e-10) << k;
    EXPECT_NEAR(S[k - 1], s, 1e-10) << k;
  }
}

}  // namespace
