/*
 * Derives the scan's geometry from the event count and the three answers: the number of windows,
 * the log-spaced period grid and the flat index of each (window, period node) result. Every node
 * function goes through NODE_LOG_PERIOD or NODE_PERIOD, so a layout with FixedPeriod set gives
 * every p the same period. ALLOCATE_SCAN_STORAGE sizes the result arrays from these same counts,
 * and it must run before anything writes to them.
 */
#include "layout.h"

#include <cmath>

#include "likelihood.h"
#include "storage.h"

ScanLayout MAKE_SCAN_LAYOUT(int32_t nMoments, int32_t nPeriods, int32_t iTwindow, int32_t iTshift) {
  ScanLayout layout;
  layout.nMoments = nMoments;
  layout.nPeriods = nPeriods;
  layout.iTwindow = iTwindow;
  layout.iTshift = iTshift;
  // A new window starts every iTshift events while a whole window still fits. For nMoments 100,
  // iTwindow 20 and iTshift 7 this gives 80 / 7 + 1 = 12 windows, and the last one covers events
  // 78 to 97.
  layout.nWindows = (nMoments - iTwindow) / iTshift + 1;
  layout.Log10Window = static_cast<float>(std::log10(static_cast<double>(static_cast<float>(iTwindow))));
  // Node 1 has log-period 0, which is period 1, and node nPeriods reaches Log10Window. With
  // nPeriods 1 this would divide by zero.
  layout.LogPeriodStep =
      static_cast<float>(static_cast<double>(layout.Log10Window) / static_cast<double>(nPeriods - 1));
  return layout;
}

ScanLayout MAKE_FIXED_PERIOD_LAYOUT(int32_t nMoments, int32_t iTwindow, int32_t iTshift, double Period) {
  // The layout is built with two nodes so that the step divides by one. It is then cut to the
  // single node, whose period comes from FixedPeriod whatever p is.
  ScanLayout layout = MAKE_SCAN_LAYOUT(nMoments, 2, iTwindow, iTshift);
  layout.nPeriods = 1;
  layout.FixedPeriod = Period;
  return layout;
}

int64_t WINDOW_FIRST(const ScanLayout& layout, int64_t m) { return (m - 1) * layout.iTshift; }

int32_t WINDOW_END(const ScanLayout& layout, int64_t m) {
  return static_cast<int32_t>(WINDOW_FIRST(layout, m) + layout.iTwindow);
}

int32_t EVENTS_AFTER_LAST_WINDOW(const ScanLayout& layout) {
  return layout.nMoments - WINDOW_END(layout, layout.nWindows);
}

double STRETCH_FACTOR(const ScanLayout& layout, float Length) {
  return static_cast<double>(layout.iTwindow) / static_cast<double>(Length);
}

double NODE_LOG_PERIOD(const ScanLayout& layout, int64_t p) {
  if (layout.FixedPeriod > 0.0) return std::log10(layout.FixedPeriod);
  return static_cast<double>(p - 1) * static_cast<double>(layout.LogPeriodStep);
}

double NODE_PERIOD(const ScanLayout& layout, int64_t p) {
  if (layout.FixedPeriod > 0.0) return layout.FixedPeriod;
  return std::pow(10.0, NODE_LOG_PERIOD(layout, p));
}

float NODE_OMEGA(const ScanLayout& layout, int64_t p) {
  return static_cast<float>(static_cast<double>(PHASE_UPPER) / NODE_PERIOD(layout, p));
}

float NODE_REAL_PERIOD(const ScanLayout& layout, int64_t p, float StretchCoeff) {
  return static_cast<float>(NODE_PERIOD(layout, p) / static_cast<double>(StretchCoeff));
}

int64_t SEARCH_COUNT(const ScanLayout& layout) { return static_cast<int64_t>(layout.nWindows) * layout.nPeriods; }

// With nPeriods 5, window 2 and node 3 land at slot 1 * 5 + 2 = 7.
int64_t RESULT_SLOT(const ScanLayout& layout, int64_t m, int64_t p) { return (m - 1) * layout.nPeriods + (p - 1); }

void ALLOCATE_SCAN_STORAGE(const ScanLayout& layout, ScanResults& results) {
  const uint64_t nElements = static_cast<uint64_t>(SEARCH_COUNT(layout)) + 3 * static_cast<uint64_t>(layout.nWindows);
  // One check for the four arrays together, then the arrays themselves.
  const char* const what = "the scan storage";
  // Counts near 2^31 each make a byte count beyond 64 bits: that is more than any memory.
  CHECK_STORAGE(nElements > UINT64_MAX / sizeof(float) ? UINT64_MAX : nElements * sizeof(float), what);
  const StoragePurpose purpose(what);
  results.DeltaLogLik.assign(static_cast<size_t>(SEARCH_COUNT(layout)), 0.0f);
  results.StretchCoeff.assign(static_cast<size_t>(layout.nWindows), 0.0f);
  results.WindowLength.assign(static_cast<size_t>(layout.nWindows), 0.0f);
  results.WindowEndTime.assign(static_cast<size_t>(layout.nWindows), 0.0f);
}
