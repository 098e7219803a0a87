/*
 * Judges the grid's cells against sorted null samples and derives the levels that each alpha
 * requires. A cell's p_cell uses the per-node samples of its row when the table has them, and the
 * pooled cells otherwise. Its fap_window always uses the null's window maxima.
 */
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
    const std::vector<float>& Cells = table.NodeCellsSorted.empty() ? table.CellsSorted : table.NodeCellsSorted[j - 1];
    // bKnown is 1 only when both probabilities could be formed for the cell's value.
    verdicts.bKnown[at] = PROBABILITY_OF_REACHING(Cells, v, verdicts.Cell[at]) &&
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
    // Per node, the cell level is the largest of the nodes' levels: a cell that reaches
    // it has p_cell <= alpha whatever its node.
    for (const std::vector<float>& Node : table.NodeCellsSorted) {
      const Level l = LEVEL_OF(Node, alpha);
      // The first node's level seeds the row. A larger resolved level replaces it. An unresolved
      // level also replaces it and ends the loop, so a single unresolved node leaves the cell
      // level unresolved. With no per-node samples, the pooled level stands.
      if (&Node == &table.NodeCellsSorted.front() || !l.bResolved || (row.Cell.bResolved && l.Value > row.Cell.Value)) {
        row.Cell = l;
      }
      if (!l.bResolved) break;
    }
    row.Window = LEVEL_OF(table.MaximaSorted, alpha);
    Rows.push_back(row);
  }
}
