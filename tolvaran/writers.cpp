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
  WRITE_GRID_HEADER(file, layout.nWindows, layout.nPeriods, layout.iTwindow, WINDOW_END(layout, layout.nWindows),
                    layout.Log10Window, results.DeltaLogLikMin, results.DeltaLogLikMax);
  // A row is one period node across all windows; in memory the nodes of one window
  // are adjacent, so the row is gathered first.
  std::vector<float> Row(static_cast<size_t>(layout.nWindows));
  for (int64_t p = 1; p <= layout.nPeriods; ++p) {
    for (int64_t m = 1; m <= layout.nWindows; ++m) Row[m - 1] = results.DeltaLogLik[RESULT_SLOT(layout, m, p)];
    WRITE_GRID_ROW(file, Row.data(), Row.size());
  }
  CLOSE_OUTPUT(file);
}

void WRITE_STRETCH_TABLE(const ScanLayout& layout, const ScanResults& results, OutputGroup* group) {
  OutputFile file;
  OPEN_OUTPUT(file, STRETCH_TABLE_FILE_NAME, false, group);
  for (int64_t m = 1; m <= layout.nWindows; ++m) {
    WRITE_STRETCH_RECORD(file, WINDOW_END(layout, m), results.WindowEndTime[m - 1], results.WindowLength[m - 1],
                         results.StretchCoeff[m - 1]);
  }
  CLOSE_OUTPUT(file);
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
