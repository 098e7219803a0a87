// The skeleton extractor's two inputs, the stretch table and the grid that the scanner
// left in the working directory, read through the run's files module with the
// extractor's own reports: a missing file or a pair that does not belong together is
// reported and ends with the pause; a file that does not hold what it promises is the
// abnormal end.
#pragma once

#include "run_files.h"

// Reads "StretchCoeff.dat" and notes which file it was.
void LOAD_STRETCH_TABLE(StretchTable& table, FileIdentity& TableRead);

// Reads "KTX_out.grd": the counts nX and nY (nX must equal the table's window count),
// the x and y limits and the nY rows. The grid is opened as the table's partner only
// while the stretch table in the folder is still the one that was read; another is
// reported as a mismatch.
void LOAD_GRID(const StretchTable& table, const FileIdentity& TableRead, Grid& grid);

// Notes on stderr the first record whose window end differs from the grid's column of
// the same number (xLo + (i - 1) WindowEndStep), as a pair that one run wrote never does.
void NOTE_WINDOW_ENDS_THAT_DIFFER(const StretchTable& table, double xLo, float WindowEndStep);
