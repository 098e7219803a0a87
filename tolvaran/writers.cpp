#include "writers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "console.h"
#include "run_files.h"

namespace {

// The current directory as an absolute path, however long it is; empty when the system
// cannot give a path that long (the curve files are then named relative to it).
std::string CURRENT_DIRECTORY() {
  std::vector<char> buffer(256);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno == ENAMETOOLONG) return std::string();
    if (errno != ERANGE) {
      std::string report = "the current directory cannot be obtained: ";
      report += std::strerror(errno);
      ABNORMAL_END(report);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

void WRITE_GRID(const ScanLayout& layout, const ScanResults& results, OutputGroup* group) {
  OutputFile file;
  OPEN_OUTPUT(file, GRID_FILE_NAME, false, group);
  WRITE_GRID(file, layout, results);
  CLOSE_OUTPUT(file);
}

void WRITE_GRID(OutputFile& file, const ScanLayout& layout, const ScanResults& results) {
  WRITE_GRID_HEADER(file, layout.nWindows, layout.nPeriods, layout.iTwindow, WINDOW_END(layout, layout.nWindows),
                    layout.Log10Window, results.DeltaLogLikMin, results.DeltaLogLikMax);
  // A row is one period node across all windows; in memory the nodes of one window
  // are adjacent, so the row is gathered first.
  std::vector<float> Row(static_cast<size_t>(layout.nWindows));
  for (int64_t p = 1; p <= layout.nPeriods; ++p) {
    for (int64_t m = 1; m <= layout.nWindows; ++m) Row[m - 1] = results.DeltaLogLik[RESULT_SLOT(layout, m, p)];
    WRITE_GRID_ROW(file, Row.data(), Row.size());
  }
}

void WRITE_STRETCH_TABLE(const ScanLayout& layout, const ScanResults& results, OutputGroup* group) {
  OutputFile file;
  OPEN_OUTPUT(file, STRETCH_TABLE_FILE_NAME, false, group);
  WRITE_STRETCH_TABLE(file, layout, results);
  CLOSE_OUTPUT(file);
}

void WRITE_STRETCH_TABLE(OutputFile& file, const ScanLayout& layout, const ScanResults& results) {
  for (int64_t m = 1; m <= layout.nWindows; ++m) {
    WRITE_STRETCH_RECORD(file, WINDOW_END(layout, m), results.WindowEndTime[m - 1], results.WindowLength[m - 1],
                         results.StretchCoeff[m - 1]);
  }
}

void WRITE_RUN_PAIR(const ScanLayout& layout, const ScanResults& results) {
  // Every file of the pair is opened before any is written: the stamp first, so that it
  // replaces the old stamp first; written in place, all three are emptied at once.
  OutputGroup pair;
  OutputFile stamp, grid, table;
  const bool bStamp = TRY_OPEN_OUTPUT(stamp, PAIR_STAMP_FILE_NAME, true, &pair);
  OPEN_OUTPUT(grid, GRID_FILE_NAME, false, &pair);
  OPEN_OUTPUT(table, STRETCH_TABLE_FILE_NAME, false, &pair);
  WRITE_GRID(grid, layout, results);
  CLOSE_OUTPUT(grid);
  WRITE_STRETCH_TABLE(table, layout, results);
  CLOSE_OUTPUT(table);
  if (bStamp) {
    WRITE_TEXT_LINE(stamp, PAIR_STAMP_TEXT(static_cast<uint64_t>(grid.nWritten), grid.Checksum,
                                           static_cast<uint64_t>(table.nWritten), table.Checksum));
    CLOSE_OUTPUT(stamp);
  }
  REPLACE_GROUP(pair);
}

std::string WINDOW_CURVE_NAME(const std::string& CurrentDir, int32_t iWindowEnd) {
  const std::string Relative = std::string(CURVE_DIRECTORY_NAME) + "/" + CURVE_FILE_NAME(iWindowEnd);
  // A name the system cannot take whole is given relative to the current directory.
  if (CurrentDir.empty() || CurrentDir.size() + 1 + Relative.size() >= PATH_MAX) return Relative;
  return CurrentDir + "/" + Relative;
}

void WRITE_WINDOW_CURVES(const ScanLayout& layout, const ScanResults& results) {
  const std::string CurrentDir = CURRENT_DIRECTORY();
  // An existing directory is written into; one that cannot be made shows up as the
  // failed opening of the first curve file.
  (void)::mkdir(CURVE_DIRECTORY_NAME, 0777);
  for (int64_t m = 1; m <= layout.nWindows; ++m) {
    OutputFile file;
    OPEN_OUTPUT(file, WINDOW_CURVE_NAME(CurrentDir, WINDOW_END(layout, m)));
    for (int64_t p = 1; p <= layout.nPeriods; ++p) {
      WRITE_CURVE_LINE(file, NODE_REAL_PERIOD(layout, p, results.StretchCoeff[m - 1]),
                       results.DeltaLogLik[RESULT_SLOT(layout, m, p)]);
    }
    CLOSE_OUTPUT(file);
  }
}
