// The moving-window scan: the check that every window has a usable real length, the
// per-window stretch quantities, the progress records, and the preparation of
// DeltaLogLik for the grid (its extremes and the floor of tiny values).
//
// The searches themselves are asked of a search engine passed in by the caller, so the
// same stage runs with the plain engine (SEARCH_REFERENCE) or a faster one, over a real
// catalogue or over simulated windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout.h"
#include "search.h"

// Values at or below this are raised to the smallest value above it before the grid is
// written (a value the grid's readers can take a logarithm of).
constexpr float DELTA_LOGLIK_FLOOR = 1.0E-35f;

// Real length of window m: its last time less its first, rounded to float.
float WINDOW_LENGTH(const ScanLayout& layout, const float* EventTimes, int64_t m);

// Why a window cannot be scanned.
enum WindowFault {
  WINDOW_USABLE = 0,
  WINDOW_ZERO_LENGTH = 1,    // all its events carry one time
  WINDOW_OUT_OF_RANGE = 2,   // its stretch coefficient iTwindow / length is no finite float
};

// The first window that cannot be scanned, in window order, with its end in cumulative
// number of events; WINDOW_USABLE when every window can.
WindowFault FIND_WINDOW_FAULT(const ScanLayout& layout, const std::vector<float>& EventTimes, int32_t& iWindowEnd);

// Runs before any scan storage is taken and before any output file is touched: a window
// without a usable real length would put an infinite stretch coefficient and
// not-a-number increments into every output. Such a window is reported as a wrong
// input of the event file Name, and the program ends with the pause.
void CHECK_WINDOW_LENGTHS(const ScanLayout& layout, const std::vector<float>& EventTimes, const std::string& Name);

// The console's progress report: writes the blank line that the records then overwrite
// and returns the report, one record ("+", windows left, period nodes left) per search.
ScanProgress START_CONSOLE_PROGRESS(const ScanLayout& layout);

// The scan proper: the per-window StretchCoeff, WindowLength and WindowEndTime, then
// every DeltaLogLik from the engine, with progress after each search. results must have
// been sized by ALLOCATE_SCAN_STORAGE.
void SCAN_WINDOWS(const SearchEngine& engine, const ScanLayout& layout, const std::vector<float>& EventTimes,
                  ScanResults& results, const ScanProgress& progress);

// The z range of the grid and the floor: DeltaLogLikMax is the largest element (windows
// outer, period nodes inner; only a strictly greater value replaces the current one);
// DeltaLogLikMin the smallest element above DELTA_LOGLIK_FLOOR (period nodes outer), or
// DeltaLogLikMax when none is; then every element at or below the floor becomes
// DeltaLogLikMin.
void PREPARE_DELTA_LOGLIK(const ScanLayout& layout, ScanResults& results);
