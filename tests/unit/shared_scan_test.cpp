// A scan shared among ranks: each rank scans its block of windows as a layout of its own
// (WINDOW_BLOCK), and the blocks, in order, must give the whole scan's floats.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine.h"
#include "layout.h"
#include "moment_engine.h"
#include "random.h"
#include "ranks.h"
#include "shared_scan.h"

namespace {

std::vector<float> CATALOGUE(int32_t n) {
  RandomState r;
  SEED_RANDOM(r, 7);
  std::vector<float> Times(static_cast<size_t>(n));
  double t = 0.0;
  for (float& x : Times) {
    // A modulated rate, so that the increments are not all near zero.
    t += -std::log(1.0 - UNIFORM(r)) * (1.0 + 0.5 * std::cos(t / 9.0));
    x = static_cast<float>(t);
  }
  return Times;
}

}  // namespace

TEST(SharedScan, BlocksOfWindowsGiveTheWholeScansFloats) {
  const std::vector<float> Times = CATALOGUE(700);
  struct Case {
    const char* What;
    ScanLayout Layout;
    SearchEngine Engine;
  };
  const Case cases[] = {
      {"grid, fast engine", MAKE_SCAN_LAYOUT(700, 9, 120, 45), FAST_SEARCH_ENGINE(ENGINE_BEST(), 2)},
      {"grid, moment engine", MAKE_SCAN_LAYOUT(700, 9, 120, 45), MOMENT_SEARCH_ENGINE(2)},
      {"fixed period, windows side by side", MAKE_FIXED_PERIOD_LAYOUT(700, 100, 100, 17.5), MOMENT_SEARCH_ENGINE(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const ScanLayout& layout = c.Layout;
    std::vector<float> Whole(static_cast<size_t>(SEARCH_COUNT(layout)));
    c.Engine(layout, Times.data(), Whole.data(), ScanProgress());
    // Shares of 1 to more ranks than windows, some of them then empty.
    for (const int nRanks : {1, 2, 3, 5, layout.nWindows + 2}) {
      SCOPED_TRACE(nRanks);
      std::vector<float> Joined(Whole.size(), -1.0f);
      int64_t nWindows = 0;
      for (int r = 0; r < nRanks; ++r) {
        int64_t iFirst = 0, nCount = 0;
        SHARE_OF(layout.nWindows, r, nRanks, iFirst, nCount);
        ASSERT_EQ(iFirst, nWindows);
        nWindows += nCount;
        const ScanLayout block = WINDOW_BLOCK(layout, iFirst, nCount);
        ASSERT_EQ(block.nWindows, nCount);
        if (nCount == 0) continue;
        // The block's own catalogue, as a rank receives it: no event beyond its last window.
        const float* First = Times.data() + WINDOW_FIRST(layout, iFirst + 1);
        const std::vector<float> Share(First, First + block.nMoments);
        ASSERT_LE(First + block.nMoments, Times.data() + Times.size());
        c.Engine(block, Share.data(), Joined.data() + iFirst * layout.nPeriods, ScanProgress());
      }
      EXPECT_EQ(nWindows, layout.nWindows);
      EXPECT_EQ(Joined, Whole);
    }
  }
}
