// The scan's parameters, one record filled either by the dialogue or by the options,
// and the rules they obey: the stages after them do not know which filled them.
#pragma once

#include <cstdint>
#include <limits>

struct ScanParameters {
  int32_t nPeriods = 0;  // period nodes
  int32_t iTwindow = 0;  // events per window
  int32_t iTshift = 0;   // events between the starts of neighbouring windows
};

// The ranges, each bound written once: the dialogue asks within them and the options
// are checked against them. The window's upper bound is the catalogue's size, and the
// shift's the window.
constexpr int32_t LEAST_PERIODS = 2;
constexpr int32_t MOST_PERIODS = std::numeric_limits<int32_t>::max();
constexpr int32_t LEAST_WINDOW = 2;
constexpr int32_t LEAST_SHIFT = 1;
inline int32_t MOST_WINDOW(int32_t nMoments) { return nMoments; }
inline int32_t MOST_SHIFT(int32_t iTwindow) { return iTwindow; }
