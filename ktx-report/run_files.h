// The files a tolvaran run (and, optionally, a merrowin run) left in a folder, read as
// merrowin reads them: every number in free form, the grid's lines measured on its line
// 6, the stretch table's records up to the first that does not read as four numbers.
// A missing or unreadable file is a fault of the report's input (REPORT_FAULT).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grid.h"

struct StretchTable {
  std::vector<float> WindowEnd;      // first column: window end in events
  std::vector<float> WindowEndTime;  // real time of the window's last event
  std::vector<float> WindowLength;   // window length in real time
  std::vector<float> StretchCoeff;   // window length in events / in real time
};

// One line of KTX_Skeleton.dat: window end, log10 of the dimensionless period, real
// period.
struct SkeletonLine {
  int32_t iWindowEnd = 0;
  float LogPeriod = 0.0f;
  float RealPeriod = 0.0f;
};

// The grid, read as merrowin reads it (the Grid of merrowin's grid.h).
void LOAD_GRID_FILE(const std::string& Path, Grid& grid);
void LOAD_STRETCH_FILE(const std::string& Path, StretchTable& table);
// False when the file is absent; a line that is not three numbers is a fault.
bool LOAD_SKELETON_FILE(const std::string& Path, std::vector<SkeletonLine>& Lines);
// The event times, by tolvaran's rule: the first number of each line, blank lines
// passed over, up to the first line that is not a number. Times that decrease are a
// fault.
void LOAD_EVENT_FILE(const std::string& Path, std::vector<float>& EventTimes);
// The first column (the real period) of a window's curve file; false when the file
// cannot be opened or does not hold nRows lines of two numbers.
bool LOAD_CURVE_PERIODS(const std::string& Path, int32_t nRows, std::vector<float>& Periods);
