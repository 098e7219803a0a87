// The simulations' moment engine against the plain likelihood and the plain scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "layout.h"
#include "likelihood.h"
#include "moment_engine.h"
#include "search.h"

namespace {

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
            const float got = MOMENT_FUNCTI(w, a, FI);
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

// Whole scans: nearly every increment within 1e-5 of the plain scan's (relative to
// max(1, |value|)); a search whose two trial values lie within the chain's rounding may
// take the other branch, so a few may lie further. The threads change nothing.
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
    ASSERT_EQ(Reported.size(), nValues);
    for (size_t g = 0; g < nValues; ++g) EXPECT_EQ(Reported[g], static_cast<int64_t>(g));
    size_t nClose = 0;
    for (size_t g = 0; g < nValues; ++g) {
      const double d = std::fabs(static_cast<double>(One[g]) - Plain[g]);
      nClose += d <= 1e-5 * std::max(1.0, std::fabs(static_cast<double>(Plain[g])));
      EXPECT_LE(d, 0.05 * std::max(1.0, std::fabs(static_cast<double>(Plain[g])))) << g;
    }
    EXPECT_GE(nClose, nValues * 97 / 100) << nClose << " of " << nValues;
  }
}

}  // namespace
