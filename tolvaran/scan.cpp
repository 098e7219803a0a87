/*
 * Turns the layout into per-window facts and runs the engine. Window lengths are checked first, so
 * that no stretch coefficient is zero, infinite or not a number. SCAN_WINDOWS then fills the
 * per-window arrays and hands the whole catalogue to the engine, which writes DeltaLogLik through
 * its base pointer. PREPARE_DELTA_LOGLIK must come after the scan: it raises values at or below
 * DELTA_LOGLIK_FLOOR to the smallest value above that floor and records the grid's z range.
 */
#include "scan.h"

#include <cmath>

#include "console.h"
#include "render.h"

float WINDOW_LENGTH(const ScanLayout& layout, const float* EventTimes, int64_t m) {
  const float* Times = EventTimes + WINDOW_FIRST(layout, m);
  return static_cast<float>(static_cast<double>(Times[layout.iTwindow - 1]) - static_cast<double>(Times[0]));
}

// Stops at the first faulty window and leaves iWindowEnd at that window's end event number.
// iWindowEnd is 0 only when every window is usable.
WindowFault FIND_WINDOW_FAULT(const ScanLayout& layout, const std::vector<float>& EventTimes, int32_t& iWindowEnd) {
  for (int64_t m = 1; m <= layout.nWindows; ++m) {
    iWindowEnd = WINDOW_END(layout, m);
    const float Length = WINDOW_LENGTH(layout, EventTimes.data(), m);
    // This is tested before the quotient, so a window whose first and last times are equal is
    // reported as zero duration rather than as out of range.
    if (Length == 0.0f) return WINDOW_ZERO_LENGTH;
    // The same quotient the normalisation forms. A length below about iTwindow / 3.4E38
    // (times near zero) overflows the float stretch coefficient; a length that itself
    // overflows (times of both signs near the float limit) gives a zero coefficient and
    // not-a-number normalised times.
    const double c = STRETCH_FACTOR(layout, Length);
    if (!std::isfinite(Length) || !std::isfinite(static_cast<float>(c))) return WINDOW_OUT_OF_RANGE;
  }
  iWindowEnd = 0;
  return WINDOW_USABLE;
}

void CHECK_WINDOW_LENGTHS(const ScanLayout& layout, const std::vector<float>& EventTimes, const std::string& Name) {
  int32_t iWindowEnd = 0;
  const WindowFault fault = FIND_WINDOW_FAULT(layout, EventTimes, iWindowEnd);
  if (fault == WINDOW_USABLE) return;
  WRITE_LINE("Wrong structure of the input file !");
  const char* what = fault == WINDOW_ZERO_LENGTH ? "Zero duration of the time window ending at event"
                                                 : "Duration out of range for the time window ending at event";
  WRITE_LINE(what, iWindowEnd);
  PAUSE_AND_STOP(std::string(what) + " " + std::to_string(iWindowEnd), Name);
}

ScanProgress START_CONSOLE_PROGRESS(const ScanLayout& layout) {
  // Shows as an empty line on a console; the first progress record overwrites it.
  WRITE_LINE(" ");
  const int32_t nWindows = layout.nWindows, nPeriods = layout.nPeriods;
  return [nWindows, nPeriods](int32_t m, int32_t p) {
    WRITE_RECORD('+', FORMAT_RECORD("(2I10)", {nWindows - m, nPeriods - p}));
  };
}

void SCAN_WINDOWS(const SearchEngine& engine, const ScanLayout& layout, const std::vector<float>& EventTimes,
                  ScanResults& results, const ScanProgress& progress) {
  const float* Times = EventTimes.data();
  for (int64_t m = 1; m <= layout.nWindows; ++m) {
    const float* Window = Times + WINDOW_FIRST(layout, m);
    const float Length = WINDOW_LENGTH(layout, Times, m);
    results.StretchCoeff[m - 1] = static_cast<float>(STRETCH_FACTOR(layout, Length));
    results.WindowLength[m - 1] = Length;
    results.WindowEndTime[m - 1] = Window[layout.iTwindow - 1];
  }
  // Called once, after every window's stretch coefficient, length and end time are stored. The
  // engine receives the layout and the whole catalogue of times.
  engine(layout, Times, results.DeltaLogLik.data(), progress);
}

void PREPARE_DELTA_LOGLIK(const ScanLayout& layout, ScanResults& results) {
  std::vector<float>& D = results.DeltaLogLik;
  const auto at = [&](int64_t p, int64_t m) -> float& { return D[RESULT_SLOT(layout, m, p)]; };
  float Max = at(1, 1);
  for (int64_t m = 1; m <= layout.nWindows; ++m) {
    for (int64_t p = 1; p <= layout.nPeriods; ++p) {
      if (at(p, m) > Max) Max = at(p, m);
    }
  }
  // Min starts at Max, so when no value is above the floor, Min stays at Max and every value is
  // raised to it. With values at the floor, 2 and 5, Min is 2 and the floored entry becomes 2.
  float Min = Max;
  for (int64_t p = 1; p <= layout.nPeriods; ++p) {
    for (int64_t m = 1; m <= layout.nWindows; ++m) {
      const float v = at(p, m);
      if (v > DELTA_LOGLIK_FLOOR && v < Min) Min = v;
    }
  }
  // Runs only after Min is final, so the replaced entries never feed back into the minimum.
  for (int64_t p = 1; p <= layout.nPeriods; ++p) {
    for (int64_t m = 1; m <= layout.nWindows; ++m) {
      if (at(p, m) <= DELTA_LOGLIK_FLOOR) at(p, m) = Min;
    }
  }
  results.DeltaLogLikMin = Min;
  results.DeltaLogLikMax = Max;
}
