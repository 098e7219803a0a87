// The files a tolvaran run (and, optionally, a merrowin run) left in a folder, read as
// merrowin reads them: every number in free form, the grid's lines measured on its line
// 6, the stretch table's records up to the first that does not read as four numbers.
// A missing or unreadable file is a fault of the report's input (REPORT_FAULT).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GridFile {
  int32_t nX = 0, nY = 0;          // columns (windows) and rows (period nodes)
  double xLo = 0.0, xHi = 0.0;     // window end of the first and the last column, exactly
  float yLo = 0.0f, yHi = 0.0f;    // log10 period of the first and the last row
  std::vector<float> GridZ;        // window i, node j (1-based) at (j - 1) * nX + (i - 1)
};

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

void LOAD_GRID_FILE(const std::string& Path, GridFile& grid);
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
