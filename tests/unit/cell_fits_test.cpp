// The fits ktx-report reads from a cell: the profile of the amplitude, its interval and
// the peak time.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "cell_fits.h"
#include "engine.h"
#include "layout.h"
#include "likelihood.h"

namespace {

// A window of n times from 0 of the rate 1 + Depth cos(2 pi t / Period), by thinning.
std::vector<float> MAKE_WINDOW(int32_t n, double Depth, double Period, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<float> Times;
  double t = 0.0;
  while (static_cast<int32_t>(Times.size()) < n) {
    t += -std::log(1.0 - u(rng)) / (1.0 + Depth);
    if (u(rng) * (1.0 + Depth) < 1.0 + Depth * std::cos(2.0 * M_PI * t / Period)) Times.push_back(static_cast<float>(t));
  }
  // From 0, as a window's normalised times start, but not stretched: the period stays.
  const float t0 = Times[0];
  for (float& x : Times) x -= t0;
  return Times;
}

}  // namespace

TEST(CellFits, ProfileIsTheSearchesMaximumOverPhase) {
  // Against FIND_FI's maximum at the same amplitude, from the search's phase and from a
  // phase half a radian off: Newton's maximum is never below it, and mostly equals it
  // within the float search's rounding. FIND_FI can end below the maximum: its bracket
  // [0, 2 pi] does not wrap around, so a maximum near 0 has two humps in it. (At large
  // amplitudes far from the fit the phase has several maxima and neither way is sure to
  // find the highest; the interval's profile stays near the fit.)
  std::mt19937_64 rng(11);
  int nSame = 0, nHigher = 0;
  const struct { double Depth, Period; } shapes[] = {{0.0, 20.0}, {0.6, 25.0}, {0.9, 7.0}, {0.3, 120.0}};
  for (const auto& shape : shapes) {
    const std::vector<float> Times = MAKE_WINDOW(200, shape.Depth, shape.Period, rng);
    for (const double Period : {shape.Period, 3.0, 60.0}) {
      const float Omega = static_cast<float>(6.2831855 / Period);
      ProfileData data;
      START_PROFILE(Omega, 200, Times.data(), data);
      for (const float A : {0.0f, 0.05f, 0.3f, 0.6f}) {
        float FI = 0.0f, F = 0.0f;
        FIND_FI(Omega, A, FI, F, 200, Times.data(), 0.0f);
        for (const double start : {static_cast<double>(FI), FI + 0.5}) {
          double phase = start;
          const double P = PROFILE_LOGLIK(data, A, phase);
          const double tolerance = 2e-4 * std::max(1.0, std::fabs(static_cast<double>(F)));
          EXPECT_GE(P, F - tolerance) << "depth " << shape.Depth << " period " << Period << " A " << A;
          if (P <= F + tolerance) {
            ++nSame;
          } else {
            ++nHigher;
          }
        }
      }
    }
  }
  EXPECT_GT(nSame, 4 * nHigher);
}

TEST(CellFits, IntervalEndsWhereTheProfileHasDroppedByTheChiSquarePoint) {
  std::mt19937_64 rng(3);
  int nEmptyAtZero = 0;
  for (int k = 0; k < 12; ++k) {
    const double Depth = k < 6 ? 0.6 : 0.0;
    const std::vector<float> Times = MAKE_WINDOW(200, Depth, 25.0, rng);
    const float Omega = static_cast<float>(6.2831855 / 25.0);
    float A = 0.0f, FI = 0.0f, F = 0.0f;
    FIND_AFI(Omega, A, FI, F, 200, Times.data(), 0.0f);
    ProfileData data;
    START_PROFILE(Omega, 200, Times.data(), data);
    float Low = -1.0f, High = -1.0f;
    AMPLITUDE_INTERVAL(data, A, FI, F, Low, High);
    ASSERT_LE(Low, A);
    ASSERT_GE(High, A);
    ASSERT_LT(High, 1.0f);
    double phase = FI;
    EXPECT_NEAR(PROFILE_LOGLIK(data, High, phase), F - PROFILE_DROP, 1e-3) << k;
    if (F <= PROFILE_DROP) {
      // The profile at amplitude 0 is 0: within the drop, so the interval reaches 0.
      EXPECT_EQ(Low, 0.0f) << k;
      ++nEmptyAtZero;
    } else {
      phase = FI;
      EXPECT_NEAR(PROFILE_LOGLIK(data, Low, phase), F - PROFILE_DROP, 1e-3) << k;
    }
    if (Depth > 0.0) {
      EXPECT_GT(Low, 0.2f) << "a planted depth of 0.6 over 8 cycles is far from 0";
    }
  }
  EXPECT_GT(nEmptyAtZero, 0);
}

TEST(CellFits, PeakTimeIsTheRateMaximumNearestTheWindowsMiddle) {
  // Normalised period 4 (Omega = pi / 2), a window of normalised length 10 starting at real
  // time 100 and stretched by c = 0.5: the real period is 8, the middle at tau = 5.
  const struct { double FI, Peak; } cases[] = {
      {0.0, 108.0},                         // maxima at tau = 0, 4, 8: 4 is nearest 5
      {-M_PI / 2, 110.0},                   // at 1, 5, 9
      {1.0, 100.0 + 2.0 * (4.0 - 2.0 / M_PI)},  // at 4k - 2 / pi: 3.36 nearer than 7.36
      {2.0 * M_PI - 0.5, 100.0 + 2.0 * (4.0 + 1.0 / M_PI)},  // a whole turn changes nothing
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(PEAK_TIME(100.0, 0.5, 10.0, static_cast<float>(M_PI / 2), static_cast<float>(c.FI)), c.Peak, 1e-5)
        << c.FI;
  }
}

TEST(CellFits, FixedPeriodLayoutSearchesExactlyThatPeriodInEveryEngine) {
  // One node at a dimensionless period off the grid: the fast engine's increment,
  // amplitude and phase are FIND_AFI's at 2 pi / period, bit for bit, window by window.
  std::mt19937_64 rng(8);
  std::vector<float> EventTimes;
  for (int w = 0; w < 3; ++w) {
    const std::vector<float> Times = MAKE_WINDOW(60, 0.5, 9.0, rng);
    const float t0 = EventTimes.empty() ? 0.0f : EventTimes.back() + 1.0f;
    for (const float t : Times) EventTimes.push_back(t0 + t);
  }
  const double Period = 8.7654321;
  const ScanLayout layout = MAKE_FIXED_PERIOD_LAYOUT(180, 60, 60, Period);
  ASSERT_EQ(SEARCH_COUNT(layout), 3);
  EXPECT_EQ(NODE_OMEGA(layout, 1), static_cast<float>(6.2831855f / Period));
  std::vector<float> D(3), A(3), FI(3);
  SEARCH_FAST_FIT(layout, EventTimes.data(), D.data(), A.data(), FI.data(), nullptr, ENGINE_BEST(), 2);
  std::vector<float> WindowTimes(60);
  for (int m = 1; m <= 3; ++m) {
    NORMALISE_WINDOW(layout, EventTimes.data(), m, WindowTimes.data());
    float a = 0.0f, fi = 0.0f, f = 0.0f;
    FIND_AFI(NODE_OMEGA(layout, 1), a, fi, f, 60, WindowTimes.data(), 0.0f);
    EXPECT_EQ(D[m - 1], f) << m;
    EXPECT_EQ(A[m - 1], a) << m;
    EXPECT_EQ(FI[m - 1], fi) << m;
  }
}
