#include "skeleton_cells.h"

#include <cmath>

#include "render.h"

namespace {

// The row whose log10 period merrowin writes as the line's: the same G15.6 text.
int32_t ROW_OF(const RunLayout& run, float LogPeriod) {
  const std::string text = FORMAT_REAL_G(LogPeriod, 15, 6);
  for (int32_t j = 1; j <= run.Scan.nPeriods; ++j) {
    if (FORMAT_REAL_G(run.LogPeriod[j - 1], 15, 6) == text) return j;
  }
  return 0;
}

constexpr size_t NO_CELL = static_cast<size_t>(-1);

// The cell of a skeleton line, or NO_CELL when the line is no local maximum of this grid.
size_t CELL_OF(const SkeletonLine& s, const Grid& grid, const RunLayout& run) {
  const int64_t offset = static_cast<int64_t>(s.iWindowEnd) - run.Scan.iTwindow;
  if (offset < 0 || offset % run.Scan.iTshift != 0 || offset / run.Scan.iTshift >= grid.nX) return NO_CELL;
  const int32_t m = static_cast<int32_t>(offset / run.Scan.iTshift) + 1;
  const int32_t j = ROW_OF(run, s.LogPeriod);
  // merrowin's own rule, whatever threshold it was given.
  if (!IS_SKELETON_NODE(grid, m, j, -INFINITY)) return NO_CELL;
  return GRID_CELL(grid.nX, m, j);
}

}  // namespace

void MARK_LOCAL_MAXIMA(const Grid& grid, std::vector<uint8_t>& Marks) {
  Marks.assign(grid.Z.size(), 0);
  for (int32_t m = 1; m <= grid.nX; ++m) {
    for (int32_t j = 1; j <= grid.nY; ++j) Marks[GRID_CELL(grid.nX, m, j)] = IS_SKELETON_NODE(grid, m, j, 0.0f) ? 1 : 0;
  }
}

bool MARK_SKELETON_CELLS(const std::vector<SkeletonLine>& Lines, const Grid& grid, const RunLayout& run,
                         std::vector<uint8_t>& Marks, int64_t& iBadLine) {
  Marks.assign(grid.Z.size(), 0);
  iBadLine = 0;
  for (size_t k = 0; k < Lines.size(); ++k) {
    const size_t at = CELL_OF(Lines[k], grid, run);
    if (at == NO_CELL) {
      Marks.assign(grid.Z.size(), 0);
      iBadLine = static_cast<int64_t>(k) + 1;
      return false;
    }
    Marks[at] = 1;
  }
  return true;
}
