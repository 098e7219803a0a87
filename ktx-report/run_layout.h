// The scan behind a grid: its window length, shift and period count, recovered from the
// grid and checked against the stretch table, so that the null is simulated with exactly
// the windows and period nodes the grid holds.
#pragma once

#include <cstdint>
#include <vector>

#include "layout.h"
#include "run_files.h"

struct RunLayout {
  ScanLayout Scan;                 // the window length (xLo), shift (column spacing), nY nodes
  std::vector<float> LogPeriod;    // log10 of the dimensionless period of each row, as merrowin forms it
};

// The window length is the first window's end (xLo), the period count the number of rows,
// the shift the spacing of the columns (the window length for a single column). Faults:
// the stretch table's record count or first column differs from the grid's window ends;
// a window end that is not whole; a period axis other than 0 to log10 of the window
// length (a grid tolvaran did not write for this window).
void MAKE_RUN_LAYOUT(const Grid& grid, const StretchTable& table, RunLayout& run);
