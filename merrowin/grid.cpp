#include "grid.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "console.h"
#include "file_names.h"
#include "freeform.h"
#include "output_file.h"
#include "skeleton.h"
#include "storage.h"

namespace {

// The longest prefix of line 6 that is measured.
constexpr size_t LINE_BUF_SIZE = 2000;
constexpr int32_t MAX_PER_LINE = 99;

// A grid read has no recovery: a file that does not hold what its header promises is
// not a grid that can be used. fault does not return.
[[noreturn]] void GRID_READ_FAILED(GridFaultFn fault, std::string_view Name, FreeStatus iStatus,
                                   const std::string& where) {
  std::string report = "cannot read the grid \"";
  report.append(Name.data(), Name.size());
  report += iStatus == FREE_END_OF_FILE ? "\": the file ends before " : "\": a value that is not a number in ";
  report += where;
  fault(report);
  std::abort();
}

void READ_GRID(LineSource& src, std::string_view Name, GridFaultFn fault, const FreeVar* vars, int nVars,
               const char* where) {
  const FreeStatus iStatus = READ_FREE(src, vars, nVars);
  if (iStatus != FREE_OK) GRID_READ_FAILED(fault, Name, iStatus, where);
}

// Lines with values after the rows that the header promises are not part of the grid
// this program reads.
void NOTE_LINES_LEFT_UNREAD(LineSource& src) {
  const int64_t nLeft = NON_BLANK_LINES_LEFT(src);
  if (nLeft == 0) return;
  WRITE_NOTE(std::string("the grid \"") + GRID_FILE_NAME + "\" holds " + std::to_string(nLeft) +
             " more non-blank line" + (nLeft == 1 ? "" : "s") + " than its second line promises; " +
             (nLeft == 1 ? "it is" : "they are") + " not read");
}

}  // namespace

int32_t COUNT_LINE_VALUES(std::string_view Line) {
  std::string LineBuf(Line.substr(0, LINE_BUF_SIZE));
  LineBuf.resize(LINE_BUF_SIZE, ' ');
  float Probe[MAX_PER_LINE];
  FreeVar vars[MAX_PER_LINE];
  for (int32_t k = 0; k < MAX_PER_LINE; ++k) {
    Probe[k] = 0.0f;
    vars[k] = FREE_REAL(Probe[k]);
  }
  // Each trial reads k values afresh from the line alone; the first k that does not
  // read tells the count.
  LineSource probe;
  for (int32_t k = 1; k <= MAX_PER_LINE; ++k) {
    OPEN_TEXT(probe, LineBuf, true);
    if (READ_FREE(probe, vars, k) != FREE_OK) return k - 1;
  }
  return MAX_PER_LINE;
}

void READ_GRID_COUNTS(LineSource& src, std::string_view Name, GridFaultFn fault, Grid& grid) {
  READ_GRID(src, Name, fault, nullptr, 0, "its first line");
  grid.nX = 0;
  grid.nY = 0;
  const FreeVar counts[2] = {FREE_INTEGER(grid.nX), FREE_INTEGER(grid.nY)};
  READ_GRID(src, Name, fault, counts, 2, "the counts of its second line");
}

void READ_GRID_VALUES(LineSource& src, std::string_view Name, GridFaultFn fault, Grid& grid) {
  const int32_t nX = grid.nX > 0 ? grid.nX : 0;
  // A negative nY holds no rows.
  const int64_t nRows = grid.nY > 0 ? grid.nY : 0;
  const int64_t nValues = static_cast<int64_t>(nX) * nRows;
  if (nValues > 0) {
    // Every read of a row takes a line of its own and fills at most 99 values, so a
    // file smaller than the count of reads its header promises cannot hold the grid:
    // stop before sizing the matrix for it.
    const int64_t nReadsAtLeast = nRows * ((static_cast<int64_t>(nX) + MAX_PER_LINE - 1) / MAX_PER_LINE);
    struct stat st;
    if (::fstat(src.fd, &st) == 0 && nReadsAtLeast > static_cast<int64_t>(st.st_size)) {
      GRID_READ_FAILED(fault, Name, FREE_END_OF_FILE, "the rows that its second line promises");
    }
  }
  TAKE_STORAGE(grid.Z, static_cast<uint64_t>(nValues), "the grid");

  // The window ends are held exactly: a catalogue of more events than a float counts
  // exactly still has whole labels.
  grid.xLo = grid.xHi = 0.0;
  grid.yLo = grid.yHi = 0.0f;
  const FreeVar xLimits[2] = {FREE_DOUBLE(grid.xLo), FREE_DOUBLE(grid.xHi)};
  READ_GRID(src, Name, fault, xLimits, 2, "the x limits of its third line");
  const FreeVar yLimits[2] = {FREE_REAL(grid.yLo), FREE_REAL(grid.yHi)};
  READ_GRID(src, Name, fault, yLimits, 2, "the y limits of its fourth line");
  READ_GRID(src, Name, fault, nullptr, 0, "its fifth line");

  std::string_view Line6;
  if (!NEXT_LINE(src, Line6)) GRID_READ_FAILED(fault, Name, FREE_END_OF_FILE, "its line 6");
  const int32_t nPerLine = COUNT_LINE_VALUES(Line6);
  if (nPerLine == 0) {
    fault("line 6 of the grid \"" + std::string(Name) + "\" holds no readable number");
    std::abort();
  }

  REWIND_INPUT(src);
  for (int k = 1; k <= 5; ++k) READ_GRID(src, Name, fault, nullptr, 0, "its first five lines, read again");

  const int32_t nFull = nX / nPerLine;
  const int32_t nRest = nX - nPerLine * nFull;
  std::vector<FreeVar> vars(static_cast<size_t>(nPerLine));
  // Rows of no columns hold nothing to read, however many the header counts.
  const int64_t nRowsToRead = nX > 0 ? nRows : 0;
  for (int64_t j = 0; j < nRowsToRead; ++j) {
    float* Row = grid.Z.data() + j * nX;
    const std::string where = "row " + std::to_string(j + 1);
    for (int32_t c = 0; c < nFull; ++c) {
      for (int32_t k = 0; k < nPerLine; ++k) vars[k] = FREE_REAL(Row[c * nPerLine + k]);
      READ_GRID(src, Name, fault, vars.data(), nPerLine, where.c_str());
    }
    if (nRest > 0) {
      for (int32_t k = 0; k < nRest; ++k) vars[k] = FREE_REAL(Row[nFull * nPerLine + k]);
      READ_GRID(src, Name, fault, vars.data(), nRest, where.c_str());
    }
  }
}

void LOAD_GRID(const StretchCoefficients& table, Grid& grid) {
  LineSource src;
  // The pair is read as one run left it: no run replaces files while the grid is opened
  // and the table checked.
  LOCK_WORKING_FOLDER(false);
  // The scanner writes NaN and infinities as words; they read back as such.
  if (!OPEN_INPUT(src, GRID_FILE_NAME, true)) {
    REPORT_AND_STOP(std::string("File \"") + GRID_FILE_NAME + "\" is absent.", RUN_FOLDER_NAME(GRID_FILE_NAME));
  }
  const bool bSamePair = STRETCH_TABLE_UNCHANGED(table);
  UNLOCK_WORKING_FOLDER();
  const std::string Pair = RUN_FOLDER_NAME(STRETCH_TABLE_FILE_NAME) + " and " + RUN_FOLDER_NAME(GRID_FILE_NAME);
  if (!bSamePair) REPORT_AND_STOP("Two input files do not correspond each other!", Pair);

  READ_GRID_COUNTS(src, GRID_FILE_NAME, ABNORMAL_END, grid);
  if (grid.nX != table.nWindows) REPORT_AND_STOP("Two input files do not correspond each other!", Pair);
  // nX equals nWindows here, so it is not negative.
  READ_GRID_VALUES(src, GRID_FILE_NAME, ABNORMAL_END, grid);
  if (grid.nX > 0) NOTE_LINES_LEFT_UNREAD(src);
  NOTE_WINDOW_ENDS_THAT_DIFFER(table, grid.xLo, WINDOW_END_STEP(grid.xLo, grid.xHi, grid.nX));
}
