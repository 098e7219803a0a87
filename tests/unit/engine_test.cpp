// The fast engine against the plain one: every supported kind, bit for bit, on single
// FUNCTI calls and on whole searches and scans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine.h"
#include "engine_probe.h"
#include "likelihood.h"
#include "search.h"

namespace {

std::vector<EngineKind> SUPPORTED_KINDS() {
  std::vector<EngineKind> kinds;
  for (EngineKind k : ENGINE_KINDS()) {
    if (ENGINE_SUPPORTED(k)) kinds.push_back(k);
  }
  return kinds;
}

uint32_t BITS(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Event times of the kinds the scan meets: a plain Poisson stream, one strongly
// modulated at a period of a few events, and one far from zero with ties.
enum Catalogue { POISSON, MODULATED, FAR_WITH_TIES };

std::vector<float> CATALOGUE(Catalogue kind, int32_t n, std::mt19937_64& rng) {
  std::exponential_distribution<double> gap(1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<float> t;
  double now = kind == FAR_WITH_TIES ? 1.0e6 : 0.0;
  const double period = 2.0 + 20.0 * unit(rng);
  while (static_cast<int32_t>(t.size()) < n) {
    if (kind == MODULATED) {
      // thinning of rate 2 down to 1 + 0.97 cos(2 pi t / period)
      now += gap(rng) / 2.0;
      if (unit(rng) * 2.0 > 1.0 + 0.97 * std::cos(6.283185307179586 * now / period)) continue;
    } else {
      now += gap(rng);
    }
    t.push_back(static_cast<float>(now));
  }
  return t;
}

// Amplitudes as the searches visit them, and the hard ends: tiny, and next to 1.
float AMPLITUDE(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  switch (rng() % 5) {
    case 0: return static_cast<float>(std::pow(10.0, -7.0 + 6.0 * unit(rng)));
    case 1: return static_cast<float>(1.0 - std::pow(10.0, -6.4 + 5.0 * unit(rng)));
    case 2: return 0.999999523f;  // the amplitude search's last point at the upper end
    default: return static_cast<float>(unit(rng));
  }
}

// The kinds' table: every kind found by its own name and no other, the best kind the
// last one the processor runs, and a name no kind has refused loudly.
TEST(EngineKinds, TableNamesEveryKindAndTheBestIsTheLastSupported) {
  const std::vector<EngineKind>& kinds = ENGINE_KINDS();
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.front(), ENGINE_PORTABLE);
  EXPECT_TRUE(ENGINE_SUPPORTED(ENGINE_PORTABLE));
  EngineKind best = ENGINE_PORTABLE;
  for (size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(static_cast<int>(kinds[i]), static_cast<int>(i));
    EngineKind found = ENGINE_PORTABLE;
    ASSERT_TRUE(ENGINE_NAMED(ENGINE_NAME(kinds[i]), found)) << ENGINE_NAME(kinds[i]);
    EXPECT_EQ(found, kinds[i]);
    EXPECT_STRNE(ENGINE_INSTRUCTION_SET(kinds[i]), "");
    if (ENGINE_SUPPORTED(kinds[i])) best = kinds[i];
  }
  EXPECT_EQ(ENGINE_BEST(), best);
  EngineKind untouched = ENGINE_AVX2;
  for (const char* name : {"", "AVX2", "avx", "avx512f", "best", "reference"}) {
    EXPECT_FALSE(ENGINE_NAMED(name, untouched)) << name;
  }
  EXPECT_EQ(untouched, ENGINE_AVX2);
  EXPECT_FALSE(ENGINE_SUPPORTED(static_cast<EngineKind>(kinds.size())));
  int taken = -1;
  EXPECT_FALSE(TAKE_ENGINE_KIND(taken)("sse2"));
  EXPECT_EQ(taken, -1);
  EXPECT_TRUE(TAKE_ENGINE_KIND(taken)("avx2"));
  EXPECT_EQ(taken, int{ENGINE_AVX2});
  EXPECT_STREQ(ENGINE_KIND_FAULT(), "takes portable, avx2 or avx512");
}

TEST(EngineFuncti, EveryKindGivesFunctisFloats) {
  // Many (A, FI, Omega) triples over each of many windows: normalised windows as the
  // scan forms them (T0 = 0), and raw times with T0 at the first time or before it.
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const std::vector<EngineKind> kinds = SUPPORTED_KINDS();
  int64_t nCases = 0, nRecomputed = 0, nTerms = 0;
  EngineCounts counts;
  for (int w = 0; w < 3000; ++w) {
    const int32_t n = w % 50 == 0 ? 200 + static_cast<int32_t>(rng() % 2000) : 2 + static_cast<int32_t>(rng() % 40);
    const Catalogue kind = static_cast<Catalogue>(w % 3);
    const std::vector<float> raw = CATALOGUE(kind, n, rng);
    std::vector<float> Times(n);
    float T0 = 0.0f;
    if (w % 4 == 3) {
      Times = raw;
      T0 = w % 8 == 3 ? raw[0] : static_cast<float>(raw[0] - 10.0 * unit(rng));
    } else {
      NORMALISE_WINDOW(MAKE_SCAN_LAYOUT(n, 2, n, 1), raw.data(), 1, Times.data());
    }
    const int32_t nTrials = n > 100 ? 64 : 700;
    std::vector<float> A(nTrials), FI(nTrials), Omega(nTrials), Expected(nTrials), Got(nTrials);
    const ScanLayout nodes = MAKE_SCAN_LAYOUT(n, 40, n, 1);
    for (int32_t c = 0; c < nTrials; ++c) {
      A[c] = AMPLITUDE(rng);
      FI[c] = static_cast<float>(6.2831855 * unit(rng));
      Omega[c] = rng() % 2 ? NODE_OMEGA(nodes, 1 + static_cast<int32_t>(rng() % 40))
                           : static_cast<float>(std::pow(10.0, -4.0 + 5.0 * unit(rng)));
      Expected[c] = FUNCTI(A[c], FI[c], Omega[c], n, Times.data(), T0);
    }
    for (EngineKind k : kinds) {
      // The vector kinds from their tables and directly from the times.
      for (EngineTables tables : {TABLES_ALWAYS, TABLES_NEVER}) {
        if (k == ENGINE_PORTABLE && tables == TABLES_NEVER) continue;
        nRecomputed += FUNCTI_CASES(k, nTrials, A.data(), FI.data(), Omega.data(), n, Times.data(), T0, Got.data(),
                                    tables, &counts);
        for (int32_t c = 0; c < nTrials; ++c) {
          ASSERT_EQ(BITS(Got[c]), BITS(Expected[c]))
              << "kind " << k << " tables " << tables << " n " << n << " A " << A[c] << " FI " << FI[c]
              << " Omega " << Omega[c] << " T0 " << T0 << ": " << Got[c] << " vs " << Expected[c];
        }
        if (k != ENGINE_PORTABLE) nTerms += static_cast<int64_t>(nTrials) * n;
      }
    }
    nCases += nTrials;
  }
  RecordProperty("cases", std::to_string(nCases));
  std::printf("%lld cases per kind; %lld of %lld fast terms recomputed; %lld of %lld heads plain\n",
              static_cast<long long>(nCases), static_cast<long long>(nRecomputed), static_cast<long long>(nTerms),
              static_cast<long long>(counts.nPlainHeads), static_cast<long long>(counts.nEvaluations));
  // Both ways of taking a head, in the lanes and FUNCTI_HEAD's own, were compared.
  if (kinds.size() > 1) {
    EXPECT_GT(counts.nPlainHeads, 0);
    EXPECT_LT(counts.nPlainHeads, counts.nEvaluations / 10);
  }
}

TEST(EngineFuncti, ArgumentsOutsideTheKernelsRangeStillMatch) {
  // Zero amplitude, an amplitude of 1, times so far out that the argument passes the kernels' range,
  // and times that are not numbers: the lanes that the kernel cannot take go the plain way.
  const float Times[6] = {0.0f, 1.0f, 2.5f, 3.0f, 4.5f, 6.0f};
  const float Far[3] = {1.0e9f, 2.0e9f, 3.0e9f};
  const float Nan[3] = {0.0f, std::nanf(""), 2.0f};
  struct Case { float A, FI, Omega; const float* Times; int32_t n; float T0; };
  const Case cases[] = {
      {0.0f, 1.0f, 1.0f, Times, 6, 0.0f}, {1.0f, 0.5f, 1.0f, Times, 6, 0.0f},
      {0.5f, 0.5f, 3.0f, Far, 3, 0.0f},   {0.5f, 0.5f, 3.0f, Nan, 3, 0.0f},
      {0.3f, 2.0f, 6.2831855f, Times, 1, 0.0f}};
  for (EngineKind k : SUPPORTED_KINDS()) {
    for (EngineTables tables : {TABLES_ALWAYS, TABLES_NEVER}) {
      for (const Case& c : cases) {
        float got;
        FUNCTI_CASES(k, 1, &c.A, &c.FI, &c.Omega, c.n, c.Times, c.T0, &got, tables);
        EXPECT_EQ(BITS(got), BITS(FUNCTI(c.A, c.FI, c.Omega, c.n, c.Times, c.T0)))
            << "kind " << k << " tables " << tables << " A " << c.A;
      }
    }
  }
}

struct Scan {
  std::vector<float> EventTimes;
  ScanLayout Layout;
};

Scan MAKE_SCAN(Catalogue kind, int32_t nMoments, int32_t iTwindow, int32_t iTshift, int32_t nPeriods,
               std::mt19937_64& rng) {
  Scan s;
  s.EventTimes = CATALOGUE(kind, nMoments, rng);
  s.Layout = MAKE_SCAN_LAYOUT(nMoments, nPeriods, iTwindow, iTshift);
  return s;
}

bool SAME_RECORD(const GoldenSearch& x, const GoldenSearch& y) {
  return BITS(x.a) == BITS(y.a) && BITS(x.b) == BITS(y.b) && BITS(x.L) == BITS(y.L) && BITS(x.x1) == BITS(y.x1) &&
         BITS(x.x2) == BITS(y.x2) && BITS(x.f1) == BITS(y.f1) && BITS(x.f2) == BITS(y.f2) &&
         BITS(x.Trial) == BITS(y.Trial) && x.iPending == y.iPending && x.bKeep1 == y.bKeep1 && x.bKeep2 == y.bKeep2;
}

TEST(EngineFeed, EveryKindStepsItsLanesAsGoldenFeed) {
  // Whole searches over both brackets, driven side by side through the lanes and one by
  // one through GOLDEN_FEED, fed the same values: smooth objectives (long runs of one
  // comparison outcome), noise, ties, and now and then a value that is not a number or
  // infinite. Each step some lanes sit idle and must be left as they are; a search that
  // ends starts again.
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float special[] = {std::nanf(""), INFINITY, -INFINITY, 0.0f, -0.0f};
  for (EngineKind k : SUPPORTED_KINDS()) {
    const int32_t n = 203;
    std::vector<GoldenSearch> lanes(n), plain(n);
    std::vector<float> centre(n), values(n);
    std::unique_ptr<bool[]> busy(new bool[n]), more(new bool[n]);
    int64_t nSteps = 0, nEnded = 0;
    for (int32_t i = 0; i < n; ++i) {
      GOLDEN_START(plain[i], i % 2 == 0 ? AMPLITUDE_UPPER : PHASE_UPPER);
      lanes[i] = plain[i];
      centre[i] = unit(rng) * 7.0f;
    }
    for (int round = 0; round < 400; ++round) {
      for (int32_t i = 0; i < n; ++i) {
        const float x = plain[i].Trial;
        const int style = i % 4;
        float v = style == 0 ? -std::fabs(x - centre[i])
                  : style == 1 ? unit(rng)
                  : style == 2 ? std::floor(unit(rng) * 3.0f)
                               : std::cos(x * 3.0f) + 0.5f * unit(rng);
        if (unit(rng) < 0.01f) v = special[rng() % 5];
        values[i] = v;
        busy[i] = unit(rng) < 0.8f;
      }
      GOLDEN_FEED_CASES(k, n, lanes.data(), values.data(), busy.get(), more.get());
      for (int32_t i = 0; i < n; ++i) {
        bool expected = true;
        if (busy[i]) {
          expected = GOLDEN_FEED(plain[i], values[i]);
          ++nSteps;
        }
        ASSERT_TRUE(SAME_RECORD(lanes[i], plain[i])) << "kind " << k << " record " << i << " round " << round;
        ASSERT_EQ(more[i], expected) << "kind " << k << " record " << i << " round " << round;
        if (!expected) {
          ++nEnded;
          GOLDEN_START(plain[i], unit(rng) < 0.5f ? AMPLITUDE_UPPER : PHASE_UPPER);
          lanes[i] = plain[i];
        }
      }
    }
    EXPECT_GT(nEnded, 4 * n) << "kind " << k << ": searches should reach their midpoint";
    EXPECT_GT(nSteps, 50000);
  }
}

// Progress as seen by a caller: the records in order and the thread they came from.
std::vector<std::pair<int32_t, int32_t>> gRecords;
std::thread::id gCaller;
bool gForeignThread = false;
void RECORD(int32_t m, int32_t p) {
  gRecords.emplace_back(m, p);
  if (std::this_thread::get_id() != gCaller) gForeignThread = true;
}

TEST(EngineSearch, EveryKindAndThreadCountGivesTheReferenceScan) {
  // Scans of small windows (many searches, cheap to check against the plain engine) and a
  // few large ones; Poisson, strongly modulated and far-out times with ties.
  struct Shape { Catalogue kind; int32_t nMoments, iTwindow, iTshift, nPeriods; };
  const Shape shapes[] = {
      {POISSON, 120, 2, 1, 3},        {MODULATED, 400, 10, 3, 11},  {FAR_WITH_TIES, 300, 25, 7, 9},
      {POISSON, 600, 60, 20, 17},     {MODULATED, 900, 120, 80, 20}, {POISSON, 2000, 2000, 1, 2},
      {MODULATED, 5000, 5000, 5000, 3}};
  std::mt19937_64 rng(77);
  int64_t nSearches = 0;
  for (const Shape& shape : shapes) {
    Scan s = MAKE_SCAN(shape.kind, shape.nMoments, shape.iTwindow, shape.iTshift, shape.nPeriods, rng);
    const size_t nValues = static_cast<size_t>(SEARCH_COUNT(s.Layout));
    std::vector<float> Expected(nValues), ExpectedA(nValues), ExpectedFI(nValues);
    gRecords.clear();
    SEARCH_REFERENCE_FIT(s.Layout, s.EventTimes.data(), Expected.data(), ExpectedA.data(), ExpectedFI.data(), RECORD);
    const std::vector<std::pair<int32_t, int32_t>> ExpectedRecords = gRecords;
    nSearches += static_cast<int64_t>(nValues);
    for (EngineKind k : SUPPORTED_KINDS()) {
      // As the engine chooses on one and on three threads, and the vector kinds once more
      // with the way it does not choose for the window.
      for (int nThreads : {1, 3, 2}) {
        if (nThreads == 2 && k == ENGINE_PORTABLE) continue;
        const EngineTables tables = nThreads != 2                ? TABLES_AUTO
                                    : shape.iTwindow * 384 <= 4 << 20 ? TABLES_NEVER
                                                                     : TABLES_ALWAYS;
        // The fitted amplitude and phase are asked for on one of the three runs, so that
        // the runs without them show that asking changes nothing else.
        const bool bFit = nThreads == 3;
        std::vector<float> Got(nValues, -1.0f), GotA(nValues, -1.0f), GotFI(nValues, -1.0f);
        gRecords.clear();
        gCaller = std::this_thread::get_id();
        gForeignThread = false;
        SEARCH_FAST_COUNTED(s.Layout, s.EventTimes.data(), Got.data(), RECORD, k, nThreads, nullptr, tables,
                            bFit ? GotA.data() : nullptr, bFit ? GotFI.data() : nullptr);
        EXPECT_EQ(gRecords, ExpectedRecords) << "kind " << k << " threads " << nThreads;
        EXPECT_FALSE(gForeignThread);
        for (size_t g = 0; g < nValues; ++g) {
          ASSERT_EQ(BITS(Got[g]), BITS(Expected[g]))
              << "kind " << k << " threads " << nThreads << " window " << g / s.Layout.nPeriods + 1 << " node "
              << g % s.Layout.nPeriods + 1 << " n " << shape.iTwindow;
          if (!bFit) continue;
          ASSERT_EQ(BITS(GotA[g]), BITS(ExpectedA[g])) << "amplitude, kind " << k << " slot " << g;
          ASSERT_EQ(BITS(GotFI[g]), BITS(ExpectedFI[g])) << "phase, kind " << k << " slot " << g;
        }
      }
    }
  }
  std::printf("%lld searches per kind and thread count\n", static_cast<long long>(nSearches));
}

TEST(EngineSearch, ListsGiveTheReferenceScansValues) {
  // Random layouts (one at a period chosen beforehand) and lists of their searches: none,
  // the last one alone, and all of them in random order with some repeated. Each item
  // must receive its search's reference value whatever the kind and thread count, and
  // progress must count the items done in order, on the calling thread.
  std::mt19937_64 rng(2212);
  const auto DRAW = [&rng](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(rng() % (hi - lo + 1)); };
  for (int iLayout = 0; iLayout < 5; ++iLayout) {
    const int32_t iTwindow = DRAW(2, 40), iTshift = DRAW(1, iTwindow), nWindows = DRAW(1, 5);
    const int32_t nMoments = iTwindow + (nWindows - 1) * iTshift + DRAW(0, iTshift - 1);
    Scan s = MAKE_SCAN(static_cast<Catalogue>(iLayout % 3), nMoments, iTwindow, iTshift, DRAW(2, 10), rng);
    if (iLayout == 4) s.Layout = MAKE_FIXED_PERIOD_LAYOUT(nMoments, iTwindow, iTshift, 1.0 + 0.1 * DRAW(0, 10 * iTwindow));
    const int64_t nSearches = SEARCH_COUNT(s.Layout);
    std::vector<float> Expected(static_cast<size_t>(nSearches));
    SEARCH_REFERENCE(s.Layout, s.EventTimes.data(), Expected.data(), nullptr);
    // The third list: every search once, shuffled, then some drawn again (lanes of every
    // worker take several searches each).
    std::vector<std::vector<int64_t>> Lists = {{}, {nSearches - 1}, {}};
    for (int64_t g = 0; g < nSearches; ++g) Lists[2].push_back(g);
    std::shuffle(Lists[2].begin(), Lists[2].end(), rng);
    for (int32_t i = DRAW(4, 16); i > 0; --i) Lists[2].push_back(DRAW(0, static_cast<int32_t>(nSearches) - 1));
    for (const std::vector<int64_t>& List : Lists) {
      const int64_t nList = static_cast<int64_t>(List.size());
      for (EngineKind k : SUPPORTED_KINDS()) {
        for (int nThreads = 1; nThreads <= 3; ++nThreads) {
          std::vector<float> Got(List.size() + 1, -1.0f);  // one beyond the list, left alone
          std::vector<int64_t> Reports;
          gCaller = std::this_thread::get_id();
          gForeignThread = false;
          const ListProgress progress = [&Reports](int64_t nDone) {
            Reports.push_back(nDone);
            if (std::this_thread::get_id() != gCaller) gForeignThread = true;
          };
          SEARCH_FAST_LIST(s.Layout, s.EventTimes.data(), List.data(), nList, Got.data(), k, nThreads, progress);
          for (size_t i = 0; i < List.size(); ++i) {
            ASSERT_EQ(BITS(Got[i]), BITS(Expected[static_cast<size_t>(List[i])]))
                << "kind " << k << " threads " << nThreads << " layout " << iLayout << " item " << i << " search "
                << List[i];
          }
          EXPECT_EQ(BITS(Got[List.size()]), BITS(-1.0f));
          EXPECT_FALSE(gForeignThread);
          EXPECT_TRUE(std::is_sorted(Reports.begin(), Reports.end()));
          EXPECT_EQ(Reports.empty() ? 0 : Reports.back(), nList) << "kind " << k << " threads " << nThreads;
        }
      }
    }
  }
}

TEST(EngineSearch, WindowOfEqualTimesGivesTheSameNotANumbers) {
  // A window whose times are all equal normalises to not-a-number times; the increments
  // must still be the reference's, bit for bit.
  std::vector<float> EventTimes = {1.0f, 2.0f, 2.0f, 2.0f, 2.0f, 3.0f, 4.5f, 5.0f};
  const ScanLayout layout = MAKE_SCAN_LAYOUT(8, 3, 4, 1);
  std::vector<float> Expected(15), Got(15);
  SEARCH_REFERENCE(layout, EventTimes.data(), Expected.data(), nullptr);
  ASSERT_TRUE(std::isnan(Expected[3]));
  for (EngineKind k : SUPPORTED_KINDS()) {
    SEARCH_FAST(layout, EventTimes.data(), Got.data(), nullptr, k, 2);
    for (int g = 0; g < 15; ++g) EXPECT_EQ(BITS(Got[g]), BITS(Expected[g])) << "kind " << k << " slot " << g;
  }
}

int gCallsBeforeFailure = 0;
void FAILING_PROGRESS(int32_t, int32_t) {
  if (--gCallsBeforeFailure == 0) throw std::runtime_error("console gone");
}

TEST(EngineSearch, ProgressFailureAndStorageShortageReachTheCaller) {
  std::mt19937_64 rng(5);
  Scan s = MAKE_SCAN(POISSON, 400, 40, 10, 8, rng);
  std::vector<float> Got(static_cast<size_t>(SEARCH_COUNT(s.Layout)));
  gCallsBeforeFailure = 5;
  EXPECT_THROW(SEARCH_FAST(s.Layout, s.EventTimes.data(), Got.data(), FAILING_PROGRESS, ENGINE_BEST(), 3),
               std::runtime_error);

  // So many searches that their bookkeeping cannot be had: the program ends before any
  // search starts, with a report that names the engine's storage.
  ScanLayout huge = s.Layout;
  huge.nWindows = 1 << 30;
  huge.nPeriods = 1 << 14;
  float untouched = 7.0f;
  EXPECT_EXIT(SEARCH_FAST(huge, s.EventTimes.data(), &untouched, RECORD, ENGINE_BEST(), 2),
              ::testing::ExitedWithCode(2), "memory cannot be obtained for the search engine's work tables");

  // A window so long that the lanes' tables cannot be had: the same report, before any
  // time is read.
  ScanLayout longWindow = s.Layout;
  longWindow.iTwindow = 2000000000;
  longWindow.nWindows = 1;
  EXPECT_EXIT(SEARCH_FAST(longWindow, nullptr, &untouched, RECORD, ENGINE_BEST(), 2), ::testing::ExitedWithCode(2),
              "memory cannot be obtained for the search engine's work tables");
}

}  // namespace
