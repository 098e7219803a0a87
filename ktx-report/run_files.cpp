#include "run_files.h"

#include <sys/stat.h>

#include <limits>

#include "faults.h"
#include "freeform.h"
#include "file_names.h"
#include "grid.h"
#include "storage.h"

namespace {

// The grid's lines hold at most so many values (as merrowin measures them).
constexpr int32_t MAX_PER_LINE = 99;

// The files of a run are this system's own: NaN and infinities in them read as such.
void OPEN_OR_FAULT(LineSource& src, const std::string& Path, const char* what, bool bSpecialWords = true) {
  if (!OPEN_INPUT(src, Path, bSpecialWords)) REPORT_FAULT(std::string("cannot open ") + what + " \"" + Path + "\"");
}

void READ_OR_FAULT(LineSource& src, const FreeVar* vars, int nVars, const std::string& Path, const char* where) {
  const FreeStatus iStatus = READ_FREE(src, vars, nVars);
  if (iStatus == FREE_OK) return;
  REPORT_FAULT("cannot read the grid \"" + Path + "\": " +
               (iStatus == FREE_END_OF_FILE ? "the file ends before " : "a value that is not a number in ") + where);
}

}  // namespace

void LOAD_GRID_FILE(const std::string& Path, GridFile& grid) {
  LineSource src;
  OPEN_OR_FAULT(src, Path, "the grid");
  READ_OR_FAULT(src, nullptr, 0, Path, "its first line");
  const FreeVar counts[2] = {FREE_INTEGER(grid.nX), FREE_INTEGER(grid.nY)};
  READ_OR_FAULT(src, counts, 2, Path, "the counts of its second line");
  if (grid.nX < 1 || grid.nY < 1) REPORT_FAULT("the grid \"" + Path + "\" counts no cells");
  const int64_t nValues = static_cast<int64_t>(grid.nX) * grid.nY;
  // Every read of a row takes a line of its own: a file smaller than the count of reads
  // its header promises cannot hold the grid.
  const int64_t nReadsAtLeast = grid.nY * ((static_cast<int64_t>(grid.nX) + MAX_PER_LINE - 1) / MAX_PER_LINE);
  struct stat st;
  if (::fstat(src.fd, &st) == 0 && nReadsAtLeast > static_cast<int64_t>(st.st_size)) {
    REPORT_FAULT("the grid \"" + Path + "\" is too short for the rows its second line promises");
  }
  TAKE_STORAGE(grid.GridZ, static_cast<uint64_t>(nValues), "the grid");
  const FreeVar xLimits[2] = {FREE_DOUBLE(grid.xLo), FREE_DOUBLE(grid.xHi)};
  READ_OR_FAULT(src, xLimits, 2, Path, "the x limits of its third line");
  const FreeVar yLimits[2] = {FREE_REAL(grid.yLo), FREE_REAL(grid.yHi)};
  READ_OR_FAULT(src, yLimits, 2, Path, "the y limits of its fourth line");
  READ_OR_FAULT(src, nullptr, 0, Path, "its fifth line");

  std::string_view Line6;
  if (!NEXT_LINE(src, Line6)) REPORT_FAULT("the grid \"" + Path + "\" ends before its line 6");
  const int32_t nPerLine = COUNT_LINE_VALUES(Line6);
  if (nPerLine == 0) REPORT_FAULT("line 6 of the grid \"" + Path + "\" holds no readable number");

  REWIND_INPUT(src);
  for (int k = 1; k <= 5; ++k) READ_OR_FAULT(src, nullptr, 0, Path, "its first five lines, read again");
  const int32_t nFull = grid.nX / nPerLine;
  const int32_t nRest = grid.nX - nPerLine * nFull;
  std::vector<FreeVar> vars(static_cast<size_t>(nPerLine));
  for (int64_t j = 0; j < grid.nY; ++j) {
    float* Row = grid.GridZ.data() + j * grid.nX;
    const std::string where = "row " + std::to_string(j + 1);
    for (int32_t c = 0; c < nFull; ++c) {
      for (int32_t k = 0; k < nPerLine; ++k) vars[k] = FREE_REAL(Row[c * nPerLine + k]);
      READ_OR_FAULT(src, vars.data(), nPerLine, Path, where.c_str());
    }
    if (nRest > 0) {
      for (int32_t k = 0; k < nRest; ++k) vars[k] = FREE_REAL(Row[nFull * nPerLine + k]);
      READ_OR_FAULT(src, vars.data(), nRest, Path, where.c_str());
    }
  }
  CLOSE_INPUT(src);
}

void LOAD_STRETCH_FILE(const std::string& Path, StretchTable& table) {
  LineSource src;
  OPEN_OR_FAULT(src, Path, "the stretch table");
  table = StretchTable();
  // The table ends at the first record that does not read as four numbers.
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const FreeVar vars[4] = {FREE_REAL(v[0]), FREE_REAL(v[1]), FREE_REAL(v[2]), FREE_REAL(v[3])};
  while (READ_FREE(src, vars, 4) == FREE_OK) {
    if (table.WindowEnd.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      REPORT_FAULT("too many records in \"" + Path + "\"");
    }
    table.WindowEnd.push_back(v[0]);
    table.WindowEndTime.push_back(v[1]);
    table.WindowLength.push_back(v[2]);
    table.StretchCoeff.push_back(v[3]);
  }
  CLOSE_INPUT(src);
}

bool LOAD_SKELETON_FILE(const std::string& Path, std::vector<SkeletonLine>& Lines) {
  Lines.clear();
  LineSource src;
  if (!OPEN_INPUT(src, Path, true)) return false;
  std::string_view Line;
  int64_t nLine = 0;
  while (NEXT_LINE(src, Line)) {
    ++nLine;
    if (Line.find_first_not_of(" \t") == std::string_view::npos) continue;
    SkeletonLine s;
    LineSource one;
    OPEN_TEXT(one, Line, true);
    const FreeVar vars[3] = {FREE_INTEGER(s.iWindowEnd), FREE_REAL(s.LogPeriod), FREE_REAL(s.RealPeriod)};
    if (READ_FREE(one, vars, 3) != FREE_OK) {
      REPORT_FAULT("line " + std::to_string(nLine) + " of \"" + Path + "\" is not a window end and two numbers");
    }
    Lines.push_back(s);
  }
  CLOSE_INPUT(src);
  return true;
}

void LOAD_EVENT_FILE(const std::string& Path, std::vector<float>& EventTimes) {
  LineSource src;
  OPEN_OR_FAULT(src, Path, "the event file", false);
  EventTimes.clear();
  float Time = 0.0f;
  const FreeVar v = FREE_REAL(Time);
  while (READ_FREE(src, &v, 1) == FREE_OK) {
    if (!EventTimes.empty() && Time < EventTimes.back()) {
      REPORT_FAULT("the times of \"" + Path + "\" decrease at event " + std::to_string(EventTimes.size() + 1));
    }
    EventTimes.push_back(Time);
  }
  CLOSE_INPUT(src);
}

bool LOAD_CURVE_PERIODS(const std::string& Path, int32_t nRows, std::vector<float>& Periods) {
  LineSource src;
  if (!OPEN_INPUT(src, Path, true)) return false;
  Periods.assign(static_cast<size_t>(nRows), 0.0f);
  float Value = 0.0f;
  for (int32_t j = 0; j < nRows; ++j) {
    const FreeVar vars[2] = {FREE_REAL(Periods[j]), FREE_REAL(Value)};
    if (READ_FREE(src, vars, 2) != FREE_OK) return false;
  }
  // A longer file is a curve of another run.
  const FreeVar vars[2] = {FREE_REAL(Value), FREE_REAL(Value)};
  const bool bMore = READ_FREE(src, vars, 2) == FREE_OK;
  CLOSE_INPUT(src);
  return !bMore;
}
