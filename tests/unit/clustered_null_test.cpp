// The clustered null: the self-exciting fit against catalogues simulated from known
// models, the conditional statistic against the scan where the two coincide, per-node
// null tables, and a small calibration of the whole null.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "clustered_null.h"
#include "layout.h"
#include "null_scan.h"
#include "random.h"
#include "scan.h"
#include "self_exciting.h"
#include "statistics.h"

namespace {

// A model on the fit's own scales with all its kernel on one scale.
SelfExcitingModel KNOWN_MODEL(double Mu, double Branching, size_t iScale, double Alpha) {
  SelfExcitingModel m;
  m.Tau = CLUSTERED_KERNEL_SCALES();
  m.Weight.assign(m.Tau.size(), 0.0);
  m.Weight[iScale] = Branching;
  m.Mu = Mu;
  m.Branching = Branching;
  m.bMagnitudes = Alpha > 0.0;
  m.Alpha = Alpha;
  return m;
}

// Gutenberg-Richter magnitudes (b = 1) from 2, truncated at 6.
std::vector<double> GR_MAGNITUDES(uint64_t iSeed, size_t n) {
  RandomState r;
  SEED_RANDOM(r, iSeed);
  std::vector<double> M(n);
  for (double& m : M) m = std::min(6.0, 2.0 - std::log10(1.0 - UNIFORM(r)));
  return M;
}

std::vector<double> SIMULATED(const SelfExcitingModel& model, const std::vector<double>& MagnitudePool,
                              double Horizon, uint64_t iSeed, std::vector<double>& Mags) {
  RandomState r;
  SEED_RANDOM(r, iSeed);
  std::vector<double> T;
  EXPECT_TRUE(SIMULATE_SELF_EXCITING(model, MagnitudePool, Horizon, 10000000, r, T, Mags));
  return T;
}

}  // namespace

TEST(SelfExcitingFit, RecoversKnownModelsWithinTwoStandardErrors) {
  const struct {
    double Mu, Branching;
    size_t iScale;
    double Alpha;
  } cases[] = {
      {0.5, 0.5, 4, 0.0},   // exponential delays of 1 time unit
      {0.2, 0.8, 2, 0.0},   // short delays, strong triggering
      {1.0, 0.0, 4, 0.0},   // Poisson
      {0.3, 0.6, 3, 0.8},   // ETAS-like productivity
  };
  const std::vector<double> Pool = GR_MAGNITUDES(3, 5000);
  for (const auto& c : cases) {
    SCOPED_TRACE("mu " + std::to_string(c.Mu) + ", n " + std::to_string(c.Branching));
    SelfExcitingModel truth = KNOWN_MODEL(c.Mu, c.Branching, c.iScale, c.Alpha);
    if (c.Alpha > 0.0) {
      // Weights per event of magnitude m0 = 2: the mean productivity over the pool scales them.
      double Mean = 0.0;
      for (const double m : Pool) Mean += std::pow(10.0, c.Alpha * (m - 2.0));
      Mean /= Pool.size();
      truth.Weight[c.iScale] = c.Branching / Mean;
      truth.M0 = 2.0;
    }
    std::vector<double> Mags;
    const double Horizon = 8000.0 / c.Mu * (1 - c.Branching);
    const std::vector<double> T =
        SIMULATED(truth, c.Alpha > 0.0 ? Pool : std::vector<double>(), Horizon, 3, Mags);
    SelfExcitingModel fit;
    std::string reason;
    // The truth's own scales, in the time unit.
    ASSERT_TRUE(FIT_SELF_EXCITING(T, c.Alpha > 0.0 ? Mags : std::vector<double>(), truth.Tau, 2000, fit, reason))
        << reason;
    // The fit's rate is per mean interval; the truth's per time unit.
    const double Mu = fit.Mu / fit.TimeUnit, MuSE = fit.MuSE / fit.TimeUnit;
    EXPECT_LE(std::fabs(Mu - c.Mu), 2.0 * MuSE) << Mu << " +- " << MuSE;
    EXPECT_LE(std::fabs(fit.Branching - c.Branching), std::max(2.0 * fit.BranchingSE, 0.02))
        << fit.Branching << " +- " << fit.BranchingSE;
    if (c.Alpha > 0.0) {
      EXPECT_LE(std::fabs(fit.Alpha - c.Alpha), 2.0 * fit.AlphaSE) << fit.Alpha << " +- " << fit.AlphaSE;
    }
    EXPECT_GT(MuSE, 0.0);
  }
}

TEST(SelfExcitingFit, NonConvergenceAndExplosiveCataloguesAreRefusedWithAReason) {
  std::vector<double> Mags;
  const std::vector<double> T = SIMULATED(KNOWN_MODEL(0.5, 0.5, 4, 0.0), {}, 4000.0, 5, Mags);
  SelfExcitingModel fit;
  std::string reason;
  EXPECT_FALSE(FIT_SELF_EXCITING(T, {}, CLUSTERED_KERNEL_SCALES(), 1, fit, reason));
  EXPECT_NE(reason.find("did not converge"), std::string::npos) << reason;
  // A rate that grows without end: every event seems to bring more than one.
  std::vector<double> Growing;
  for (int i = 1; i <= 3000; ++i) Growing.push_back(std::log(static_cast<double>(i)));
  EXPECT_FALSE(FIT_SELF_EXCITING(Growing, {}, CLUSTERED_KERNEL_SCALES(), 2000, fit, reason));
  EXPECT_NE(reason.find("not below 1"), std::string::npos) << reason;
  EXPECT_FALSE(FIT_SELF_EXCITING({1.0, 1.0, 1.0}, {}, CLUSTERED_KERNEL_SCALES(), 2000, fit, reason));
}

// Without excitation the statistic is the scan's own: a cosine-modulated Poisson
// intensity with its depth at most 1, maximised over amplitude and phase.
TEST(ConditionalGain, WithoutExcitationItIsTheScansIncrement) {
  const int32_t W = 150, P = 12;
  RandomState r;
  SEED_RANDOM(r, 9);
  std::vector<float> Times;
  for (double t = 0.0; static_cast<int32_t>(Times.size()) < 3 * W;) {
    t += -std::log(1.0 - UNIFORM(r)) / 1.7;
    if (UNIFORM(r) < (1.0 + 0.7 * std::cos(t / 4.0)) / 1.7) Times.push_back(static_cast<float>(t));
  }
  const ScanLayout layout = MAKE_SCAN_LAYOUT(static_cast<int32_t>(Times.size()), P, W, W);
  ScanResults results;
  ALLOCATE_SCAN_STORAGE(layout, results);
  SCAN_WINDOWS(REPORT_ENGINE(1), layout, Times, results, ScanProgress());
  std::vector<double> Periods(P);
  for (int32_t p = 1; p <= P; ++p) Periods[p - 1] = NODE_PERIOD(layout, p);
  const std::vector<double> T(Times.begin(), Times.end()), Zero(T.size(), 0.0);
  for (int32_t m = 1; m <= layout.nWindows; ++m) {
    std::vector<float> Gains(P);
    const size_t first = WINDOW_FIRST(layout, m);
    CONDITIONAL_GAINS(&T[first], &Zero[first], &Zero[first], W, Periods, Gains.data());
    for (int32_t p = 1; p <= P; ++p) {
      const float Scan = results.DeltaLogLik[RESULT_SLOT(layout, m, p)];
      EXPECT_NEAR(Gains[p - 1], Scan, 2e-3 + 1e-3 * Scan) << "window " << m << ", node " << p;
    }
  }
}

TEST(ConditionalGain, ExcitationExplainsBurstsThatACosineWouldTake) {
  // A window that holds a burst: against a flat background the cosine gains much, with
  // the burst's excitation in the intensity it gains little.
  const SelfExcitingModel model = KNOWN_MODEL(0.3, 0.7, 5, 0.0);
  std::vector<double> Mags;
  const std::vector<double> T = SIMULATED(model, {}, 3000.0, 21, Mags);
  std::vector<double> Prod, Excitation, Integral, Zero(T.size(), 0.0);
  EXCITATION_AT_EVENTS(model, T, Prod, Excitation, Integral);
  const int32_t W = 200;
  const std::vector<double> Periods{100.0, 150.0, 200.0};
  double WithSum = 0.0, WithoutSum = 0.0;
  for (size_t first = 1000; first + W < T.size(); first += W) {
    float With[3], Without[3];
    CONDITIONAL_GAINS(&T[first], &Excitation[first], &Integral[first], W, Periods, With);
    CONDITIONAL_GAINS(&T[first], &Zero[first], &Zero[first], W, Periods, Without);
    WithSum += *std::max_element(With, With + 3);
    WithoutSum += *std::max_element(Without, Without + 3);
  }
  EXPECT_LT(WithSum, 0.5 * WithoutSum);
}

TEST(ClusteredNull, PerNodeTablesJudgeEachCellByItsOwnNode) {
  // Two nodes of different spread: node 1 holds 0..9, node 2 holds 0..90 by tens.
  std::vector<float> Cells;
  for (int i = 0; i < 10; ++i) {
    Cells.push_back(static_cast<float>(i));
    Cells.push_back(static_cast<float>(10 * i));
  }
  NullTable pooled, perNode;
  MAKE_NULL_TABLE(Cells, 10, 2, pooled);
  MAKE_NULL_TABLE(Cells, 10, 2, perNode, true);
  ASSERT_EQ(perNode.NodeCellsSorted.size(), 2u);
  Probability a, b;
  // 9 is the largest of node 1: (1 + 1) / 11; among node 2's cells 9 of 10 reach it.
  PROBABILITY_OF_REACHING(perNode.NodeCellsSorted[0], 9.0f, a);
  PROBABILITY_OF_REACHING(perNode.NodeCellsSorted[1], 9.0f, b);
  EXPECT_DOUBLE_EQ(a.p, 2.0 / 11.0);
  EXPECT_DOUBLE_EQ(b.p, 10.0 / 11.0);
  EXPECT_EQ(pooled.MaximaSorted, perNode.MaximaSorted);
  EXPECT_TRUE(pooled.NodeCellsSorted.empty());
}

TEST(ClusteredNull, AFitWithoutTriggeringIsJudgedAsAPoissonProcess) {
  // Branching ratio and its standard error: beyond two standard errors the fit is kept as
  // it stands; within them the null's model is a Poisson process of the same mean rate.
  const struct {
    double n, se;
    bool bShown;
  } Cases[] = {{0.15, 0.1, false}, {0.2, 0.1, false}, {0.0, 0.0, false}, {0.21, 0.1, true}, {0.6, 0.03, true},
                 {0.6, std::nan(""), true}};
  for (const auto& c : Cases) {
    SelfExcitingModel fit = KNOWN_MODEL(0.8, c.n, 4, 0.0);
    fit.BranchingSE = c.se;
    EXPECT_EQ(TRIGGERING_SHOWN(fit), c.bShown) << c.n << " +- " << c.se;
    const SelfExcitingModel null = NULL_MODEL_OF(fit);
    if (c.bShown) {
      EXPECT_EQ(null.Weight, fit.Weight);
      EXPECT_EQ(null.Mu, fit.Mu);
    } else {
      EXPECT_EQ(null.Branching, 0.0);
      EXPECT_EQ(std::accumulate(null.Weight.begin(), null.Weight.end(), 0.0), 0.0);
      EXPECT_DOUBLE_EQ(null.Mu, 0.8 / (1.0 - c.n));
    }
  }
}

TEST(ClusteredNull, SameSeedSameCellsWhateverTheThreads) {
  const SelfExcitingModel model = KNOWN_MODEL(0.5, 0.5, 4, 0.0);
  const std::vector<double> Periods{2.0, 8.0, 30.0};
  std::vector<float> One, Two;
  std::string reason;
  Progress progress;
  ASSERT_TRUE(SIMULATE_CLUSTERED_NULL(model, {}, 4, 700, 100, Periods, 1, One, progress, reason));
  ASSERT_TRUE(SIMULATE_CLUSTERED_NULL(model, {}, 4, 700, 100, Periods, 2, Two, progress, reason));
  EXPECT_EQ(One, Two);
  ASSERT_TRUE(SIMULATE_CLUSTERED_NULL(model, {}, 5, 700, 100, Periods, 2, Two, progress, reason));
  EXPECT_NE(One, Two);
}

// A small calibration: windows of a clustered catalogue without periodicity reach the
// clustered null's window levels about as often as alpha says (the long run is
// report_calibration's, by hand); a modulated Poisson catalogue's are found.
TEST(ClusteredNull, SmallCalibration) {
#ifdef TM_SANITIZE_BUILD
  // Statistics, not memory: the other tests run the same code under the sanitizers.
  GTEST_SKIP() << "a calibration, run in the release build";
#endif
  const int32_t N = 399;
  const auto share_found = [&](const std::vector<double>& T, int32_t W, int32_t P, double alpha) {
    SelfExcitingModel fit;
    std::string reason;
    EXPECT_TRUE(FIT_CLUSTERED_MODEL(T, {}, fit, reason)) << reason;
    const ScanLayout layout = MAKE_SCAN_LAYOUT(static_cast<int32_t>(T.size()), P, W, W);
    std::vector<double> Periods(P);
    for (int32_t p = 1; p <= P; ++p) Periods[p - 1] = NODE_PERIOD(layout, p);
    std::vector<float> Z, Cells;
    OBSERVED_CONDITIONAL_GAINS(fit, T, {}, layout.nWindows, W, W, Periods, Z);
    Progress progress;
    EXPECT_TRUE(SIMULATE_CLUSTERED_NULL(fit, {}, 1, N, W, Periods, 0, Cells, progress, reason));
    NullTable table;
    MAKE_NULL_TABLE(Cells, N, P, table, true);
    int nReach = 0;
    for (int32_t m = 0; m < layout.nWindows; ++m) {
      float Max = 0.0f;
      for (int32_t p = 0; p < P; ++p) Max = std::max(Max, Z[static_cast<size_t>(p) * layout.nWindows + m]);
      Probability prob;
      PROBABILITY_OF_REACHING(table.MaximaSorted, Max, prob);
      nReach += prob.p <= alpha;
    }
    return static_cast<double>(nReach) / layout.nWindows;
  };
  std::vector<double> Mags;
  std::vector<double> T = SIMULATED(KNOWN_MODEL(0.4, 0.6, 5, 0.0), {}, 50000.0, 31, Mags);
  T.resize(300 * 100);
  // 300 windows of 100: 5 % has a binomial standard error of 1.3 %.
  EXPECT_LE(share_found(T, 100, 10, 0.05), 0.09);
  // A cosine of depth 0.6 over 40 mean intervals, without clustering, in windows of 200.
  RandomState r;
  SEED_RANDOM(r, 8);
  T.clear();
  for (double t = 0.0; T.size() < 30 * 200;) {
    t += -std::log(1.0 - UNIFORM(r)) / 1.6;
    if (UNIFORM(r) < (1.0 + 0.6 * std::cos(t * 6.283185307179586 / 40.0)) / 1.6) T.push_back(t);
  }
  // (Period nodes close enough that the peak, about 20 % wide, falls on one.)
  EXPECT_GE(share_found(T, 200, 30, 0.01), 0.5);
}
