// The grid that the scanner left in the working directory.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "stretch_table.h"

struct Grid {
  int32_t nX = 0, nY = 0;      // columns (windows) and rows (period nodes)
  double xLo = 0.0, xHi = 0.0; // window ends of the first and the last column, exactly
  float yLo = 0.0f, yHi = 0.0f;
  // GridZ(i, j), window i and period node j (1-based), is Z[(j-1)*nX + (i-1)].
  std::vector<float> Z;
};

// Reads "KTX_out.grd": the counts nX and nY (nX must equal the table's window count),
// the x and y limits and the nY rows of nX values, as lines of as many values as line 6
// holds. The grid is opened as the table's partner only while the stretch table in the
// folder is still the one that was read; another is reported as a mismatch.
void LOAD_GRID(const StretchCoefficients& table, Grid& grid);

// How many values every full line of a grid row holds, measured on the grid's line 6:
// the largest k up to 99 for which k reals read from the line's first 2000 characters.
// 0 when the line holds no readable number.
int32_t COUNT_LINE_VALUES(std::string_view Line);
