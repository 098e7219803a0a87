// Every cell of the grid judged against a null table: its p_cell (a cell of the null
// reaching its value) and its fap_window (the largest cell of a null window reaching
// it), and the levels of each alpha.
#pragma once

#include <cstdint>
#include <vector>

#include "run_files.h"
#include "statistics.h"

struct CellVerdicts {
  std::vector<Probability> Cell;    // p_cell, laid out as the grid's Z
  std::vector<Probability> Window;  // fap_window, laid out as the grid's Z
  std::vector<uint8_t> bKnown;      // 0 for a cell that is not a number: it has neither
};

struct LevelRow {
  int32_t iWindowEnd = 0;  // the window the levels are for; 0 for every window
  double alpha = 0.0;
  Level Cell;              // the value a single cell must reach for p_cell <= alpha (with
                           // per-node cells, at every node: the largest node level)
  Level Window;            // the value a cell must reach for fap_window <= alpha
};

// Sizes the verdicts for the grid.
void START_VERDICTS(const Grid& grid, CellVerdicts& verdicts);
// Judges the cells of column m (1-based) against the table.
void JUDGE_COLUMN(const NullTable& table, const Grid& grid, int32_t m, CellVerdicts& verdicts);
// One row per alpha, in the order given, for the window that ends at iWindowEnd (0: all).
void ADD_LEVELS(const NullTable& table, const std::vector<double>& Alphas, int32_t iWindowEnd,
                std::vector<LevelRow>& Rows);
