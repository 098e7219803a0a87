// ktx-report's own logic: its options, the Monte Carlo probabilities and levels, and
// the simulations' independence of thread count and batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "null_scan.h"
#include "null_windows.h"
#include "options.h"
#include "simulate.h"
#include "statistics.h"

namespace {

// Puts the program's name in front, as argv[0] is on a real command line; the pointers point into
// the copy args, which lives until PARSE_OPTIONS returns.
bool PARSE(std::vector<std::string> args, ReportOptions& options, std::string& reason) {
  args.insert(args.begin(), "ktx-report");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return PARSE_OPTIONS(static_cast<int>(argv.size()), argv.data(), options, reason);
}

}  // namespace

// Each line must be refused, and its reason only has to contain the given fragment, so the rest of
// a message can be reworded without breaking the test.
TEST(KtxReportOptions, BadCommandLinesAreRefusedWithTheirReason) {
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--alpha", "0"}, "--alpha needs"},
      {{"--null", "clustered"}, "--null clustered needs the event file"},
      {{"--magnitudes"}, "--magnitudes is for --null clustered"},
      {{"--null", "hawkes", "--events", "e.txt"}, "--null takes poisson, intervals or clustered"},
      {{"--alpha", "0.05,1"}, "--alpha needs"},
      {{"--alpha", "0.05,,0.01"}, "--alpha needs"},
      {{"--alpha", "five"}, "--alpha needs"},
      {{"--alpha"}, "needs a value"},
      {{"--simulations", "0"}, "--simulations needs"},
      {{"--simulations", "12x"}, "--simulations needs"},
      {{"--simulations", "-5"}, "--simulations needs"},
      {{"--seed", "-1"}, "--seed needs"},
      {{"--null", "gauss"}, "--null takes"},
      {{"--null", "intervals"}, "needs the event file"},
      {{"--threads", "0"}, "--threads needs"},
      {{"--frobnicate"}, "unknown option"},
      {{"report.csv"}, "unknown option"},
  };
  for (const auto& c : cases) {
    ReportOptions options;
    std::string reason;
    EXPECT_FALSE(PARSE(c.args, options, reason)) << c.args[0];
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

// An empty command line gives the defaults; then both "--name=value" and "--name value" forms are
// mixed in one call.
TEST(KtxReportOptions, BothFormsAndTheDefaults) {
  ReportOptions options;
  std::string reason;
  ASSERT_TRUE(PARSE({}, options, reason));
  EXPECT_EQ(options.Alphas, (std::vector<double>{0.05, 0.01}));
  EXPECT_EQ(options.nSimulations, DEFAULT_SIMULATIONS);
  EXPECT_EQ(options.iNull, NULL_POISSON);
  // The seed is 2^64 - 1, so the option must take the whole unsigned 64-bit range.
  ASSERT_TRUE(PARSE({"--alpha=0.1,0.001", "--simulations", "99", "--seed=18446744073709551615", "--null",
                     "intervals", "--events=e.txt", "--dir", "run", "--threads", "3"},
                    options, reason))
      << reason;
  EXPECT_EQ(options.Alphas, (std::vector<double>{0.1, 0.001}));
  EXPECT_EQ(options.nSimulations, 99);
  EXPECT_EQ(options.iSeed, 18446744073709551615ULL);
  EXPECT_EQ(options.iNull, NULL_INTERVALS);
  EXPECT_EQ(options.EventsFile, "e.txt");
  EXPECT_EQ(options.Dir, "run");
  EXPECT_EQ(options.nThreads, 3);
}

// (k + 1) / (M + 1) with k the simulated values at least as large; k = 0 only bounds it.
TEST(KtxReportStatistics, ProbabilityCountsTheValuesReachedAndBoundsTheUnresolved) {
  // Worked cases: 2.0 is reached by eight values, (8 + 1) / 10 = 0.9; 2.5 by six, 0.7; 10.5 by
  // none, so 0.1 is only an upper bound and bBelow is set.
  const std::vector<float> Sorted{1.0f, 2.0f, 2.0f, 3.0f, 5.0f, 8.0f, 9.0f, 9.5f, 10.0f};  // M = 9
  const struct {
    float v;
    double p;
    bool bBelow;
  } cases[] = {
      {0.5f, 1.0, false},  {1.0f, 1.0, false},  {2.0f, 0.9, false},  {2.5f, 0.7, false},
      {9.5f, 0.3, false},  {10.0f, 0.2, false}, {10.5f, 0.1, true},  {INFINITY, 0.1, true},
  };
  for (const auto& c : cases) {
    Probability prob;
    ASSERT_TRUE(PROBABILITY_OF_REACHING(Sorted, c.v, prob));
    EXPECT_DOUBLE_EQ(prob.p, c.p) << c.v;
    EXPECT_EQ(prob.bBelow, c.bBelow) << c.v;
  }
  Probability prob;
  // A value that is not a number has no probability and is refused.
  EXPECT_FALSE(PROBABILITY_OF_REACHING(Sorted, NAN, prob));
}

// A value reaches the level of alpha exactly when its probability is at most alpha, and
// a level N cannot resolve says so instead of passing for one.
TEST(KtxReportStatistics, LevelsAgreeWithTheProbabilitiesAtTheirEdge) {
  // The 199 values run from 0.25 to 49.75 in steps of 0.25, so M + 1 = 200.
  std::vector<float> Sorted;
  for (int i = 1; i <= 199; ++i) Sorted.push_back(static_cast<float>(i) * 0.25f);
  for (const double alpha : {0.5, 0.1, 0.05, 0.01, 0.005, 0.0125}) {
    const Level level = LEVEL_OF(Sorted, alpha);
    ASSERT_TRUE(level.bResolved) << alpha;
    Probability at, below;
    // The level must sit exactly on the edge: its own probability is at most alpha, and the float
    // just below it is above alpha.
    PROBABILITY_OF_REACHING(Sorted, level.Value, at);
    PROBABILITY_OF_REACHING(Sorted, std::nextafter(level.Value, 0.0f), below);
    EXPECT_LE(at.p, alpha) << alpha;
    EXPECT_GT(below.p, alpha) << alpha;
    EXPECT_GT(level.Stderr, 0.0f) << alpha;
  }
  // Both equal (M + 1) times alpha: 200 × 0.05 = 10 and 2000 × 0.01 = 20.
  EXPECT_EQ(RANKS_WITHIN(199, 0.05), 10);
  EXPECT_EQ(RANKS_WITHIN(1999, 0.01), 20);
  // Here 200 × 0.001 = 0.2, less than one rank, so the level is unresolved and falls back to the
  // largest simulated value.
  const Level beyond = LEVEL_OF(Sorted, 0.001);  // needs 999 values
  EXPECT_FALSE(beyond.bResolved);
  EXPECT_EQ(beyond.Value, Sorted.back());
}

TEST(KtxReportNull, PoissonWindowsAreSortedAndSpanTheWindow) {
  const int32_t W = 50;
  std::vector<float> Catalogue(3 * W);
  std::vector<double> Work;
  // Three windows of W times each are written end to end into Catalogue; each must be sorted,
  // start at or after 0, end below W and not be a single repeated time.
  MAKE_POISSON_WINDOWS(7, 0, 3, W, Catalogue.data(), Work);
  for (int k = 0; k < 3; ++k) {
    const float* T = Catalogue.data() + k * W;
    for (int i = 1; i < W; ++i) EXPECT_LE(T[i - 1], T[i]);
    EXPECT_GE(T[0], 0.0f);
    EXPECT_LT(T[W - 1], static_cast<float>(W));
    EXPECT_GT(T[W - 1], T[0]);
  }
}

TEST(KtxReportNull, SurrogatesKeepTheIntervalsAndTheLength) {
  const int32_t W = 40;
  std::vector<float> Times(W);
  // With times i² / 2 the intervals (2i - 1) / 2 are all distinct, so equal sorted interval lists
  // show that a surrogate is a permutation of the intervals.
  for (int i = 0; i < W; ++i) Times[i] = static_cast<float>(i * i) * 0.5f;  // distinct intervals
  std::vector<float> Catalogue(2 * W);
  std::vector<double> Work;
  MAKE_INTERVAL_SURROGATES(3, 5, 10, 0, 2, W, Times.data(), Catalogue.data(), Work);
  for (int k = 0; k < 2; ++k) {
    const float* S = Catalogue.data() + k * W;
    std::vector<float> a, b;
    for (int i = 1; i < W; ++i) {
      a.push_back(Times[i] - Times[i - 1]);
      b.push_back(S[i] - S[i - 1]);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    EXPECT_EQ(S[0], 0.0f);
    // The surrogate starts at 0 and keeps the total length, here 39² / 2 = 760.5.
    EXPECT_EQ(S[W - 1], Times[W - 1] - Times[0]);
  }
}

// Each simulated window draws from its own stream and neither engine's floats depend
// on its threads: the same seed gives the same cells on 1 or 3 threads, and the first
// simulations of a longer run are those of a shorter one.
TEST(KtxReportNull, SameSeedSameCellsWhateverTheThreadsAndTheRunLength) {
  // Each simulation yields nPeriods cells, so 9 simulations give 63 values to compare.
  const int32_t W = 60, nPeriods = 7;
  for (const bool bExact : {true, false}) {
    SCOPED_TRACE(bExact ? "exact engine" : "moment engine");
    std::vector<float> One, Three, Longer;
    Progress progress;
    START_PROGRESS(progress, "test", 1);
    SIMULATE_POISSON_NULL(11, 9, W, nPeriods, SIMULATION_ENGINE(1, bExact), One, progress);
    SIMULATE_POISSON_NULL(11, 9, W, nPeriods, SIMULATION_ENGINE(3, bExact), Three, progress);
    // A run of 14 simulations on 2 threads must begin with the same 63 cells as the run of 9.
    SIMULATE_POISSON_NULL(11, 14, W, nPeriods, SIMULATION_ENGINE(2, bExact), Longer, progress);
    ASSERT_EQ(One.size(), static_cast<size_t>(9 * nPeriods));
    EXPECT_EQ(One, Three);
    EXPECT_EQ(One, std::vector<float>(Longer.begin(), Longer.begin() + 9 * nPeriods));
    for (const float v : One) EXPECT_GE(v, 0.0f);
    std::vector<float> OtherSeed;
    // A different seed must change the cells, so the equalities above cannot come from output that
    // ignores the seed.
    SIMULATE_POISSON_NULL(12, 9, W, nPeriods, SIMULATION_ENGINE(2, bExact), OtherSeed, progress);
    EXPECT_NE(One, OtherSeed);
  }
}
