/*
 * Walks the grid column by column and, within a column, over period nodes; each node
 * IS_SKELETON_NODE accepts at the threshold becomes one output line of window label, log period
 * and real period.
 */
#include "skeleton.h"

#include "console.h"
#include "output_file.h"

void WRITE_SKELETON(const Grid& grid, const std::vector<float>& StretchCoeff, float Threshold) {
  const int32_t nX = grid.nX, nY = grid.nY;
  // Replaced also when no maximum qualifies: an old skeleton must not pass for this
  // run's.
  OutputFile file;
  OPEN_OUTPUT(file, SKELETON_FILE_NAME, true);
  const float WindowEndStep = WINDOW_END_STEP(grid.xLo, grid.xHi, nX);
  const float LogPeriodStep = LOG_PERIOD_STEP(grid.yLo, grid.yHi, nY);
  for (int64_t i = 1; i <= nX; ++i) {
    // Only nodes 2 to nY-1 are tested, so a grid with fewer than 3 period nodes writes no lines.
    for (int64_t j = 2; j < nY; ++j) {
      if (!IS_SKELETON_NODE(grid, i, j, Threshold)) continue;
      SkeletonLine s;
      if (!WINDOW_LABEL(WINDOW_X(grid.xLo, WindowEndStep, i), s.iWindowEnd)) {
        REPORT_AND_STOP("Time labels are not integer.", RUN_FOLDER_NAME(GRID_FILE_NAME));
      }
      s.LogPeriod = LOG_PERIOD(grid.yLo, LogPeriodStep, j);
      s.RealPeriod = REAL_PERIOD(s.LogPeriod, StretchCoeff[i - 1]);
      WRITE_SKELETON_LINE(file, s);
    }
  }
  CLOSE_OUTPUT(file);
}
