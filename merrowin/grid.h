// The grid that the scanner left in the working directory.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "freeform.h"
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

// What a read of a grid that cannot go on ends with, given the reason: the abnormal end
// in merrowin, the report's own fault in ktx-report. It does not return.
typedef void (*GridFaultFn)(std::string_view reason);

// The grid's first two lines, from src opened at its start: line 1 is passed over, line 2
// gives nX and nY. Name is the file's name in reports.
void READ_GRID_COUNTS(LineSource& src, std::string_view Name, GridFaultFn fault, Grid& grid);
// The rest, after READ_GRID_COUNTS: the x and y limits, then the nY rows of nX values, as
// lines of as many values as line 6 holds (measured there, then the file read again).
// A file too short for the rows its header promises is refused before Z is sized.
void READ_GRID_VALUES(LineSource& src, std::string_view Name, GridFaultFn fault, Grid& grid);

// How many values every full line of a grid row holds, measured on the grid's line 6:
// the largest k up to 99 for which k reals read from the line's first 2000 characters.
// 0 when the line holds no readable number.
int32_t COUNT_LINE_VALUES(std::string_view Line);
