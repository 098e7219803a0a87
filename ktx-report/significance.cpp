#include "significance.h"

void START_VERDICTS(const Grid& grid, CellVerdicts& verdicts) {
  const size_t n = grid.Z.size();
  verdicts.Cell.assign(n, Probability());
  verdicts.Window.assign(n, Probability());
  verdicts.bKnown.assign(n, 0);
}

void JUDGE_COLUMN(const NullTable& table, const Grid& grid, int32_t m, CellVerdicts& verdicts) {
  for (int32_t j = 1; j <= grid.nY; ++j) {
    const size_t at = GRID_CELL(grid.nX, m, j);
    const float v = grid.Z[at];
    verdicts.bKnown[at] = PROBABILITY_OF_REACHING(table.CellsSorted, v, verdicts.Cell[at]) &&
                          PROBABILITY_OF_REACHING(table.MaximaSorted, v, verdicts.Window[at]);
  }
}

void ADD_LEVELS(const NullTable& table, const std::vector<double>& Alphas, int32_t iWindowEnd,
                std::vector<LevelRow>& Rows) {
  for (const double alpha : Alphas) {
    LevelRow row;
    row.iWindowEnd = iWindowEnd;
    row.alpha = alpha;
    row.Cell = LEVEL_OF(table.CellsSorted, alpha);
    row.Window = LEVEL_OF(table.MaximaSorted, alpha);
    Rows.push_back(row);
  }
}
