// The scan's layout: where each window lies in the event times, the period grid every
// window is scanned over, and where each (window, period node) result is kept. Built once
// from the event count and the three answers; every stage, engine, writer, tool and test
// asks it rather than spelling a formula out again.
//
// Windows m and period nodes p count from 1, as the outputs number them; arrays are
// indexed from 0, so element 0 of EventTimes is event 1.
#pragma once

#include <cstdint>
#include <vector>

struct ScanLayout {
  int32_t nMoments;       // event times in the catalogue
  int32_t nPeriods;       // period nodes, at least 2
  int32_t iTwindow;       // events per window
  int32_t iTshift;        // events between the starts of neighbouring windows
  int32_t nWindows;       // (nMoments - iTwindow) div iTshift + 1
  float Log10Window;      // log10 of iTwindow: the log-period of the last node
  float LogPeriodStep;    // Log10Window / (nPeriods - 1)
  double FixedPeriod = 0.0;  // when positive, the one node's dimensionless period instead of the grid
};

// The layout of a scan of nMoments events with the given answers (already checked:
// nPeriods >= 2, 2 <= iTwindow <= nMoments, 1 <= iTshift <= iTwindow).
ScanLayout MAKE_SCAN_LAYOUT(int32_t nMoments, int32_t nPeriods, int32_t iTwindow, int32_t iTshift);

// A layout of one period node at the dimensionless period Period (> 0), for a test of a
// period chosen beforehand: the same windows, the same searches at that one period.
ScanLayout MAKE_FIXED_PERIOD_LAYOUT(int32_t nMoments, int32_t iTwindow, int32_t iTshift, double Period);

// Index into EventTimes of the first event of window m.
int64_t WINDOW_FIRST(const ScanLayout& layout, int64_t m);
// Number of the last event of window m, counted from 1: the window's end in cumulative
// number of events, the grid's x of column m. Never above nMoments.
int32_t WINDOW_END(const ScanLayout& layout, int64_t m);
// Events after the last window's end take part in no window.
int32_t EVENTS_AFTER_LAST_WINDOW(const ScanLayout& layout);

// The factor that stretches a window of the given real length to iTwindow units:
// iTwindow / Length in double, unrounded (the stretch coefficient is its float).
double STRETCH_FACTOR(const ScanLayout& layout, float Length);

// Period node p: log10 of its dimensionless period, (p - 1) LogPeriodStep in double;
// the period itself, 10 to that power; and its angular frequency 2 pi / period as the
// searches take it, rounded to float.
double NODE_LOG_PERIOD(const ScanLayout& layout, int64_t p);
double NODE_PERIOD(const ScanLayout& layout, int64_t p);
float NODE_OMEGA(const ScanLayout& layout, int64_t p);
// The period of node p in the time unit of the event times, for a window of the given
// stretch coefficient, rounded to float once.
float NODE_REAL_PERIOD(const ScanLayout& layout, int64_t p, float StretchCoeff);

// Number of (window, period node) pairs, and where the result of (m, p) is kept: the
// nodes of one window are adjacent, windows follow each other.
int64_t SEARCH_COUNT(const ScanLayout& layout);
int64_t RESULT_SLOT(const ScanLayout& layout, int64_t m, int64_t p);

// What the scan leaves for the writers, sized by ALLOCATE_SCAN_STORAGE.
struct ScanResults {
  std::vector<float> DeltaLogLik;    // SEARCH_COUNT values, at RESULT_SLOT(m, p)
  std::vector<float> StretchCoeff;   // per window: iTwindow / its real length
  std::vector<float> WindowLength;   // per window: last event time less the first
  std::vector<float> WindowEndTime;  // per window: the time of its last event
  float DeltaLogLikMin = 0.0f;       // the grid's z range, once the increments are prepared
  float DeltaLogLikMax = 0.0f;
};

// Takes the results' storage once, before the first window. Storage that cannot be
// obtained is the abnormal end, naming the scan storage.
void ALLOCATE_SCAN_STORAGE(const ScanLayout& layout, ScanResults& results);
