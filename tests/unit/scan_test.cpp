// The scan stage: window layout, the window-length check, the per-window quantities,
// the progress records and the preparation of the increments for the grid.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "console.h"
#include "likelihood.h"
#include "scan.h"
#include "search.h"

namespace {

// What the console receives while f runs (written as to a pipe: control character,
// text, CR LF).
std::string CAPTURE_CONSOLE(const std::function<void()>& f) {
  CONSOLE_BEFORE_READ();
  std::FILE* tmp = std::tmpfile();
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(::fileno(tmp), STDOUT_FILENO);
  f();
  CONSOLE_BEFORE_READ();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::string text;
  std::rewind(tmp);
  for (int c; (c = std::fgetc(tmp)) != EOF;) text += static_cast<char>(c);
  std::fclose(tmp);
  return text;
}

struct Scan {
  ScanLayout layout;
  ScanResults results;
  std::string Console;
};

Scan RUN_SCAN(const SearchEngine& engine, const std::vector<float>& EventTimes, int32_t nPeriods, int32_t iTwindow,
              int32_t iTshift) {
  Scan s;
  s.layout = MAKE_SCAN_LAYOUT(static_cast<int32_t>(EventTimes.size()), nPeriods, iTwindow, iTshift);
  ALLOCATE_SCAN_STORAGE(s.layout, s.results);
  s.Console = CAPTURE_CONSOLE(
      [&] { SCAN_WINDOWS(engine, s.layout, EventTimes, s.results, START_CONSOLE_PROGRESS(s.layout)); });
  return s;
}

// An engine that marks each slot with its pair, 10 * m + p, and reports each pair done.
void MARKING_ENGINE(const ScanLayout& layout, const float*, float* DeltaLogLik, const ScanProgress& progress) {
  for (int32_t m = 1; m <= layout.nWindows; ++m) {
    for (int32_t p = 1; p <= layout.nPeriods; ++p) {
      DeltaLogLik[RESULT_SLOT(layout, m, p)] = static_cast<float>(10 * m + p);
      progress(m, p);
    }
  }
}

}  // namespace

TEST(Scan, WorkedExampleOfTenEvenlySpacedEvents) {
  std::vector<float> EventTimes;
  for (int i = 0; i < 10; ++i) EventTimes.push_back(static_cast<float>(i));
  Scan s = RUN_SCAN(SEARCH_REFERENCE, EventTimes, 3, 10, 10);

  EXPECT_EQ(s.layout.Log10Window, 1.0f);
  EXPECT_EQ(s.layout.LogPeriodStep, 0.5f);
  EXPECT_EQ(NODE_OMEGA(s.layout, 1), 6.28318548f);  // period 1
  EXPECT_EQ(NODE_OMEGA(s.layout, 2), static_cast<float>(6.28318548 / 3.16227766016838));
  EXPECT_EQ(NODE_OMEGA(s.layout, 3), 0.628318548f);  // period 10
  EXPECT_EQ(s.results.StretchCoeff[0], 1.11111116f);
  EXPECT_EQ(s.results.WindowLength[0], 9.0f);
  EXPECT_EQ(s.results.WindowEndTime[0], 9.0f);
  EXPECT_NEAR(s.results.DeltaLogLik[0], 0.091739, 5e-7);
  EXPECT_NEAR(s.results.DeltaLogLik[1], 0.041478, 5e-7);
  EXPECT_NEAR(s.results.DeltaLogLik[2], 0.091739, 5e-7);
  EXPECT_EQ(s.Console,
            "  \r\n"
            "+         0         2\r\n"
            "+         0         1\r\n"
            "+         0         0\r\n");

  // The fitted amplitudes, and the increments the search gives at them.
  std::vector<float> D(3), A(3), FI(3);
  SEARCH_REFERENCE_FIT(s.layout, EventTimes.data(), D.data(), A.data(), FI.data(), nullptr);
  EXPECT_EQ(D, s.results.DeltaLogLik);
  EXPECT_NEAR(A[0], 0.1831, 5e-5);
  EXPECT_NEAR(A[1], 0.1342, 5e-5);
  EXPECT_NEAR(A[2], 0.1832, 5e-5);
  std::vector<float> WindowTimes(10);
  NORMALISE_WINDOW(s.layout, EventTimes.data(), 1, WindowTimes.data());
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(FUNCTI(A[p], FI[p], NODE_OMEGA(s.layout, p + 1), 10, WindowTimes.data(), 0.0f), D[p]) << p;
  }

  const std::vector<float> Before = s.results.DeltaLogLik;
  PREPARE_DELTA_LOGLIK(s.layout, s.results);
  EXPECT_EQ(s.results.DeltaLogLikMax, Before[0]);
  EXPECT_EQ(s.results.DeltaLogLikMin, Before[1]);
  EXPECT_EQ(s.results.DeltaLogLik, Before);
}

TEST(Scan, WindowCount) {
  struct Case {
    int32_t nMoments, iTwindow, iTshift, nWindows;
  };
  for (const Case& c : {Case{10, 10, 10, 1}, Case{10, 10, 1, 1}, Case{100, 30, 20, 4}, Case{500, 100, 50, 9},
                        Case{11, 10, 1, 2}, Case{109, 10, 10, 10}}) {
    EXPECT_EQ(MAKE_SCAN_LAYOUT(c.nMoments, 2, c.iTwindow, c.iTshift).nWindows, c.nWindows)
        << c.nMoments << " " << c.iTwindow << " " << c.iTshift;
  }
}

// 100 events, window 30, shift 20: four windows ending at events 30, 50, 70 and 90;
// events 91 to 100 take part in none.
TEST(Scan, WindowsTakeTheirEventsAndLeaveTheRestOut) {
  std::vector<float> EventTimes;
  for (int i = 1; i <= 100; ++i) EventTimes.push_back(static_cast<float>(i) * static_cast<float>(i));
  EventTimes[99] = 1.0E9f;  // an unused event cannot show up anywhere
  Scan s = RUN_SCAN(MARKING_ENGINE, EventTimes, 2, 30, 20);

  ASSERT_EQ(s.results.StretchCoeff.size(), 4u);
  EXPECT_EQ(EVENTS_AFTER_LAST_WINDOW(s.layout), 10);
  const int first[4] = {1, 21, 41, 61};
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(WINDOW_FIRST(s.layout, m + 1), first[m] - 1);
    EXPECT_EQ(WINDOW_END(s.layout, m + 1), first[m] + 29);
    const float t0 = EventTimes[first[m] - 1], t1 = EventTimes[first[m] + 28];
    EXPECT_EQ(s.results.WindowEndTime[m], t1);
    EXPECT_EQ(s.results.WindowLength[m], t1 - t0);
    EXPECT_EQ(s.results.StretchCoeff[m], static_cast<float>(30.0 / static_cast<double>(t1 - t0)));
  }
  EXPECT_EQ(s.results.DeltaLogLik, (std::vector<float>{11, 12, 21, 22, 31, 32, 41, 42}));
  // The counters count down from nWindows - 1 and nPeriods - 1 to 0 and 0.
  EXPECT_EQ(s.Console,
            "  \r\n"
            "+         3         1\r\n+         3         0\r\n"
            "+         2         1\r\n+         2         0\r\n"
            "+         1         1\r\n+         1         0\r\n"
            "+         0         1\r\n+         0         0\r\n");
  // The last window's normalised times: first 0, last 30.
  std::vector<float> WindowTimes(30);
  NORMALISE_WINDOW(s.layout, EventTimes.data(), 4, WindowTimes.data());
  EXPECT_EQ(WindowTimes.front(), 0.0f);
  EXPECT_NEAR(WindowTimes.back(), 30.0f, 1e-5);
}

TEST(Scan, ExtremesAndFloor) {
  struct Case {
    std::vector<float> Values;  // 3 period nodes x 2 windows, period node fastest
    float Min, Max;
    std::vector<float> Floored;
  };
  const Case cases[] = {
      // Zero, negative values, 1.0E-36 and 1.0E-35 itself are raised to the smallest
      // value above 1.0E-35.
      {{-0.5f, 1.0E-36f, 2.0f, 1.0E-35f, 0.3f, 5.0E-35f}, 5.0E-35f, 2.0f,
       {5.0E-35f, 5.0E-35f, 2.0f, 5.0E-35f, 0.3f, 5.0E-35f}},
      // Nothing above the floor: every element becomes the largest.
      {{-1.0f, 0.0f, -2.0f, 1.0E-35f, -3.0f, 1.0E-36f}, 1.0E-35f, 1.0E-35f,
       {1.0E-35f, 1.0E-35f, 1.0E-35f, 1.0E-35f, 1.0E-35f, 1.0E-35f}},
      {{0.1f, 0.2f, 0.3f, 0.4f, 0.05f, 0.6f}, 0.05f, 0.6f, {0.1f, 0.2f, 0.3f, 0.4f, 0.05f, 0.6f}},
  };
  for (const Case& c : cases) {
    const ScanLayout layout = MAKE_SCAN_LAYOUT(10, 3, 9, 1);  // 2 windows
    ScanResults results;
    results.DeltaLogLik = c.Values;
    PREPARE_DELTA_LOGLIK(layout, results);
    EXPECT_EQ(results.DeltaLogLikMin, c.Min);
    EXPECT_EQ(results.DeltaLogLikMax, c.Max);
    EXPECT_EQ(results.DeltaLogLik, c.Floored);
  }
}

TEST(Scan, FirstWindowWithoutUsableLength) {
  struct Case {
    std::vector<float> EventTimes;
    int32_t iTwindow, iTshift;
    WindowFault Fault;
    int32_t iWindowEnd;
  };
  const Case cases[] = {
      // Equal neighbours inside a window are fine.
      {{0, 1, 1, 2}, 3, 1, WINDOW_USABLE, 0},
      // Events 3 to 5 carry one time: the window ending at event 5, found whatever the shift.
      {{0, 1, 2, 2, 2, 5, 6}, 3, 1, WINDOW_ZERO_LENGTH, 5},
      {{0, 1, 2, 2, 2, 5, 6}, 3, 2, WINDOW_ZERO_LENGTH, 5},
      // Equal times after the last window take part in no window.
      {{0, 1, 2, 3, 4, 4, 4}, 3, 3, WINDOW_USABLE, 0},
      // 2 / 1.0E-39 exceeds the float range; 2 / 1.0E-37 does not.
      {{0, 1.0E-39f, 1}, 2, 1, WINDOW_OUT_OF_RANGE, 2},
      {{0, 1.0E-37f, 1}, 2, 1, WINDOW_USABLE, 0},
      // A length beyond the float range.
      {{-3.0E38f, 3.0E38f}, 2, 1, WINDOW_OUT_OF_RANGE, 2},
  };
  for (const Case& c : cases) {
    const ScanLayout layout = MAKE_SCAN_LAYOUT(static_cast<int32_t>(c.EventTimes.size()), 2, c.iTwindow, c.iTshift);
    int32_t iWindowEnd = -1;
    EXPECT_EQ(FIND_WINDOW_FAULT(layout, c.EventTimes, iWindowEnd), c.Fault)
        << c.EventTimes.size() << " events, window " << c.iTwindow << ", shift " << c.iTshift;
    if (c.Fault != WINDOW_USABLE) {
      EXPECT_EQ(iWindowEnd, c.iWindowEnd);
    }
  }
}

TEST(Scan, StorageThatCannotBeObtainedEndsAbnormally) {
  const auto allocate = [](int32_t n) {
    ScanLayout layout = MAKE_SCAN_LAYOUT(2, n, 2, 1);
    layout.nWindows = n;
    ScanResults results;
    ALLOCATE_SCAN_STORAGE(layout, results);
  };
  // Beyond what a vector can hold, and beyond the address space.
  for (const int32_t n : {2147483647, 1073741824}) {
    EXPECT_EXIT(allocate(n), ::testing::ExitedWithCode(2), "memory cannot be obtained") << n;
  }
}
