/*
 * Reads a run's files through LineSource and READ_FREE. Failure to open the grid, the stretch
 * table or the event file is a fault via REPORT_FAULT. An absent skeleton or curve file is
 * reported to the caller by returning false. Only the skeleton reader parses line by line; the
 * others read numbers in free form, a record at a time.
 */
#include "run_files.h"

#include <limits>

#include "faults.h"
#include "freeform.h"
#include "file_names.h"
#include "grid.h"
#include "storage.h"

namespace {

// The files of a run are this system's own: NaN and infinities in them read as such.
void OPEN_OR_FAULT(LineSource& src, const std::string& Path, const char* what, bool bSpecialWords = true) {
  // The event file passes false, unlike the run's own files, which read NaN and infinity words as
  // such.
  if (!OPEN_INPUT(src, Path, bSpecialWords)) REPORT_FAULT(std::string("cannot open ") + what + " \"" + Path + "\"");
}

}  // namespace

void LOAD_GRID_FILE(const std::string& Path, Grid& grid) {
  LineSource src;
  OPEN_OR_FAULT(src, Path, "the grid");
  // The counts are read and checked before any value is read, so a grid of zero cells is refused
  // first.
  READ_GRID_COUNTS(src, Path, REPORT_FAULT, grid);
  if (grid.nX < 1 || grid.nY < 1) REPORT_FAULT("the grid \"" + Path + "\" counts no cells");
  READ_GRID_VALUES(src, Path, REPORT_FAULT, grid);
  CLOSE_INPUT(src);
}

void LOAD_STRETCH_FILE(const std::string& Path, StretchTable& table) {
  LineSource src;
  OPEN_OR_FAULT(src, Path, "the stretch table");
  // The table is cleared first, so loading into a used table does not append to it.
  table = StretchTable();
  // The table ends at the first record that does not read as four numbers.
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The four variables are bound once to v and overwritten by each record before it is copied out.
  const FreeVar vars[4] = {FREE_REAL(v[0]), FREE_REAL(v[1]), FREE_REAL(v[2]), FREE_REAL(v[3])};
  while (READ_FREE(src, vars, 4) == FREE_OK) {
    // Keeps the record count representable as int32_t.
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
    // Blank lines are skipped, but nLine still counts them, so the line number in a fault matches
    // the file.
    if (Line.find_first_not_of(" \t") == std::string_view::npos) continue;
    SkeletonLine s;
    LineSource one;
    // Each line gets its own LineSource, so all three values must come from this line alone.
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
    // Equal times are accepted; only a strict decrease is a fault.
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
  // A further readable pair means the file has more than nRows lines; with nRows = 50, a file of
  // 51 lines returns false.
  const bool bMore = READ_FREE(src, vars, 2) == FREE_OK;
  CLOSE_INPUT(src);
  return !bMore;
}
