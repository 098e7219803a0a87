// The period of every grid cell in the time unit of the event file.
//
// The stretch table gives each window's stretch coefficient to six digits only, so a
// period computed from it, as merrowin computes its skeleton's (10^LogPeriod / the
// coefficient, rounded to float), can differ from tolvaran's own in the sixth digit
// (about a third of the cells of the bundled sample). tolvaran's curve files hold each
// period as it computed it from the coefficient's full float, to six digits: when every
// window's curve file is there and agrees with the table, the periods are taken from
// them; otherwise they are computed as merrowin computes them, and a note says so.
#pragma once

#include <string>
#include <vector>

#include "run_files.h"
#include "run_layout.h"

// RealPeriod receives nY x nX periods, laid out as the grid's Z. CurveDir is the folder of the
// curve files.
void FIND_REAL_PERIODS(const std::string& CurveDir, const RunLayout& run, const StretchTable& table,
                       std::vector<float>& RealPeriod);
