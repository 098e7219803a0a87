#include "run_layout.h"

#include <string>

#include "faults.h"
#include "render.h"

void MAKE_RUN_LAYOUT(const Grid& grid, const StretchTable& table, RunLayout& run) {
  if (static_cast<int64_t>(table.WindowEnd.size()) != grid.nX) {
    REPORT_FAULT("the grid has " + std::to_string(grid.nX) + " windows but the stretch table " +
                 std::to_string(table.WindowEnd.size()) + ": the two files are not of one run");
  }
  if (grid.nY < 2) REPORT_FAULT("the grid has fewer than 2 period nodes");
  // Window ends as merrowin labels them; every one must be whole.
  const float WindowEndStep = WINDOW_END_STEP(grid.xLo, grid.xHi, grid.nX);
  std::vector<int32_t> Labels(static_cast<size_t>(grid.nX));
  for (int32_t i = 1; i <= grid.nX; ++i) {
    if (!WINDOW_LABEL(WINDOW_X(grid.xLo, WindowEndStep, i), Labels[i - 1])) {
      REPORT_FAULT("the grid's window end of column " + std::to_string(i) + " is not a whole number of events");
    }
  }
  const int32_t iTwindow = Labels[0];
  const int32_t iTshift = grid.nX > 1 ? Labels[1] - Labels[0] : iTwindow;
  if (iTwindow < 2 || iTshift < 1) REPORT_FAULT("the grid's window ends are not those of a scan");
  run.Scan = MAKE_SCAN_LAYOUT(Labels[grid.nX - 1], grid.nY, iTwindow, iTshift);
  if (run.Scan.nWindows != grid.nX) REPORT_FAULT("the grid's window ends are not evenly spaced");
  for (int32_t m = 1; m <= grid.nX; ++m) {
    if (WINDOW_END(run.Scan, m) != Labels[m - 1]) REPORT_FAULT("the grid's window ends are not evenly spaced");
    // The table's first column is written as a whole number; read as a float it is that
    // number, rounded as the float of the label is.
    if (table.WindowEnd[m - 1] != static_cast<float>(Labels[m - 1])) {
      REPORT_FAULT("record " + std::to_string(m) + " of the stretch table is for the window ending at event " +
                   FORMAT_FREE_REAL(table.WindowEnd[m - 1]) + ", the grid's column for the one ending at " +
                   std::to_string(Labels[m - 1]) + ": the two files are not of one run");
    }
  }
  // The period axis runs from period 1 to the window length, as the scan wrote it.
  if (grid.yLo != 0.0f || FORMAT_FREE_REAL(grid.yHi) != FORMAT_FREE_REAL(run.Scan.Log10Window)) {
    REPORT_FAULT("the grid's periods do not run from 1 to its window length of " + std::to_string(iTwindow) +
                 " events (log10 period from 0 to" + FORMAT_FREE_REAL(run.Scan.Log10Window) + ")");
  }
  const float LogPeriodStep = LOG_PERIOD_STEP(grid.yLo, grid.yHi, grid.nY);
  run.LogPeriod.resize(static_cast<size_t>(grid.nY));
  for (int32_t j = 1; j <= grid.nY; ++j) run.LogPeriod[j - 1] = LOG_PERIOD(grid.yLo, LogPeriodStep, j);
}
