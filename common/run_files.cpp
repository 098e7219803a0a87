#include "run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <cmath>
#include <cstdlib>
#include <string>

#include "console.h"
#include "record_loader.h"
#include "records.h"
#include "numbers.h"
#include "storage.h"

bool OPEN_RUN_FILE(LineSource& src, const std::string& Path) {
  if (!OPEN_INPUT(src, Path, true)) return false;
  NOTE_INPUT_FILE(src.fd, Path);
  return true;
}

// ---- The axes ---------------------------------------------------------------------

float WINDOW_END_STEP(double xLo, double xHi, int32_t nX) {
  // One window has no step; the formula below would divide by zero.
  if (nX == 1) return 0.0f;
  return static_cast<float>((xHi - xLo) / (static_cast<double>(nX) - 1.0));
}

float LOG_PERIOD_STEP(float yLo, float yHi, int32_t nY) {
  return static_cast<float>((static_cast<double>(yHi) - yLo) / (static_cast<double>(nY) - 1.0));
}

double WINDOW_X(double xLo, float WindowEndStep, int64_t i) {
  // Indices start at 1, so i = 1 gives xLo. With xLo = 100, a step of 10 and i = 3, the result is
  // 120.
  return xLo + (static_cast<double>(i) - 1.0) * WindowEndStep;
}

bool WINDOW_LABEL(double x, int32_t& iLabel) {
  // Truncation toward zero lands in the 32-bit range exactly for these x.
  if (!(x > -2147483649.0 && x < 2147483648.0)) return false;
  // After the range check the cast is defined. For x = 12.000004 the label is 12 and the gap of
  // 4e-6 is within tolerance; for x = 12.5 the gap of 0.5 is too wide and the result is false.
  iLabel = static_cast<int32_t>(x);
  // The tolerance is the float nearest 1.0E-5, compared in double.
  return !(std::fabs(x - iLabel) > static_cast<double>(1.0E-5f));
}

float LOG_PERIOD(float yLo, float LogPeriodStep, int64_t j) {
  return static_cast<float>(static_cast<double>(yLo) + (static_cast<double>(j) - 1.0) * LogPeriodStep);
}

float REAL_PERIOD(float LogPeriod, float StretchCoeff) {
  // The period is 10 to the power LogPeriod, divided by StretchCoeff. For example, LogPeriod 2 and
  // coefficient 4 give 25.
  return static_cast<float>(std::pow(10.0, static_cast<double>(LogPeriod)) / StretchCoeff);
}

// ---- The grid ---------------------------------------------------------------------

namespace {

// The longest prefix of line 6 that is measured.
constexpr size_t LINE_BUF_SIZE = 2000;
constexpr int32_t MAX_PER_LINE = 99;

// A grid read has no recovery: a file that does not hold what its header promises is
// not a grid that can be used. fault does not return.
[[noreturn]] void GRID_READ_FAILED(ReadFaultFn fault, std::string_view Name, FreeStatus iStatus,
                                   const std::string& where) {
  std::string report = "cannot read the grid \"";
  report.append(Name.data(), Name.size());
  report += iStatus == FREE_END_OF_FILE ? "\": the file ends before " : "\": a value that is not a number in ";
  report += where;
  fault(report);
  // If fault returns after all, the process still ends here.
  std::abort();
}

void READ_GRID(LineSource& src, std::string_view Name, ReadFaultFn fault, const FreeVar* vars, int nVars,
               const char* where) {
  // Called with no variables, it serves to pass over one header line.
  const FreeStatus iStatus = READ_FREE(src, vars, nVars);
  if (iStatus != FREE_OK) GRID_READ_FAILED(fault, Name, iStatus, where);
}

}  // namespace

int32_t COUNT_LINE_VALUES(std::string_view Line) {
  // Only the first 2000 characters are probed; a shorter line is padded with blanks to that
  // length.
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
  // Each trial reopens the line, so its k values can only come from this line. A line of 7 numbers
  // reads for k = 1 to 7 and fails at k = 8, giving 7. A line of more than 99 numbers counts as
  // 99.
  for (int32_t k = 1; k <= MAX_PER_LINE; ++k) {
    OPEN_TEXT(probe, LineBuf, true);
    if (READ_FREE(probe, vars, k) != FREE_OK) return k - 1;
  }
  return MAX_PER_LINE;
}

// The first line, the "DSAA" tag that WRITE_GRID_HEADER writes, is passed over; then nX and nY are
// read.
void READ_GRID_COUNTS(LineSource& src, std::string_view Name, ReadFaultFn fault, Grid& grid) {
  READ_GRID(src, Name, fault, nullptr, 0, "its first line");
  grid.nX = 0;
  grid.nY = 0;
  const FreeVar counts[2] = {FREE_INTEGER(grid.nX), FREE_INTEGER(grid.nY)};
  READ_GRID(src, Name, fault, counts, 2, "the counts of its second line");
}

void READ_GRID_VALUES(LineSource& src, std::string_view Name, ReadFaultFn fault, Grid& grid) {
  // A negative column count is taken as zero, like a negative row count.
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
  for (int64_t j = 1; j <= nRowsToRead; ++j) {
    // The code takes row j to be nX contiguous floats, starting at GRID_CELL(nX, 1, j).
    float* Row = grid.Z.data() + GRID_CELL(nX, 1, j);
    const std::string where = "row " + std::to_string(j);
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

void NOTE_GRID_LINES_LEFT_UNREAD(LineSource& src) {
  // Only non-blank lines count, so trailing blank lines raise no note.
  const int64_t nLeft = NON_BLANK_LINES_LEFT(src);
  if (nLeft == 0) return;
  WRITE_NOTE(std::string("the grid \"") + GRID_FILE_NAME + "\" holds " + std::to_string(nLeft) +
             " more non-blank line" + (nLeft == 1 ? "" : "s") + " than its second line promises; " +
             (nLeft == 1 ? "it is" : "they are") + " not read");
}

void WRITE_GRID_HEADER(OutputFile& file, int32_t nX, int32_t nY, int32_t iFirstEnd, int32_t iLastEnd,
                       float Log10Window, float zMin, float zMax) {
  // This mirrors what the reader expects: the tag, the counts, the first and last window ends as x
  // limits, 0 to Log10Window as y limits, and the z range.
  WRITE_FORMATTED(file, "(A4)", {"DSAA"});
  WRITE_FREE(file, {nX, nY});
  WRITE_FREE(file, {iFirstEnd, iLastEnd});
  WRITE_FREE(file, {0.0f, Log10Window});
  WRITE_FREE(file, {zMin, zMax});
}

void WRITE_GRID_ROW(OutputFile& file, const float* Row, size_t nX) { WRITE_FREE(file, Row, nX); }

// ---- The stretch table ------------------------------------------------------------

namespace {

struct StretchRecord {
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

bool READ_STRETCH_RECORD(LineSource& src, StretchRecord& Record) {
  const FreeVar vars[4] = {FREE_REAL(Record.v[0]), FREE_REAL(Record.v[1]), FREE_REAL(Record.v[2]),
                           FREE_REAL(Record.v[3])};
  return READ_FREE(src, vars, 4) == FREE_OK;
}

}  // namespace

void READ_STRETCH_TABLE(LineSource& src, std::string_view Name, StretchTable& table) {
  const std::string Quoted = "\"" + std::string(Name) + "\"";
  // Counting stops at the first record that does not read, so any text after the table ends it
  // without a report.
  table.nWindows = COUNT_RECORDS(src, READ_STRETCH_RECORD, "too many records in " + Quoted);
  std::vector<StretchRecord> Records;
  LOAD_COUNTED_RECORDS(src, READ_STRETCH_RECORD, table.nWindows, Records, "the stretch table",
                       Quoted + " changed while it was read");
  // Record i's value c goes to element i of column c.
  std::vector<float>* Columns[4] = {&table.WindowEnd, &table.WindowEndTime, &table.WindowLength,
                                    &table.StretchCoeff};
  for (int c = 0; c < 4; ++c) {
    TAKE_STORAGE(*Columns[c], Records.size(), "the stretch table");
    for (size_t i = 0; i < Records.size(); ++i) (*Columns[c])[i] = Records[i].v[c];
  }
}

void WRITE_STRETCH_RECORD(OutputFile& file, int32_t iWindowEnd, float EndTime, float Length, float StretchCoeff) {
  // The fields match what READ_STRETCH_TABLE reads back: one window end and three reals.
  WRITE_FORMATTED(file, "(I10,3G15.6)", {iWindowEnd, EndTime, Length, StretchCoeff});
}

// ---- The curve files --------------------------------------------------------------

std::string CURVE_FILE_NAME(int32_t iWindowEnd) {
  // Blanks become zeros, so window end 42 gives "0000000042.dat".
  std::string Name = FORMAT_INTEGER(iWindowEnd, 10);
  for (char& c : Name) {
    if (c == ' ') c = '0';
  }
  return Name + ".dat";
}

void WRITE_CURVE_LINE(OutputFile& file, float RealPeriod, float DeltaLogLik) {
  WRITE_FORMATTED(file, "(2G15.6)", {RealPeriod, DeltaLogLik});
}

bool READ_CURVE_PERIODS(const std::string& Path, int32_t nRows, std::vector<float>& Periods) {
  LineSource src;
  if (!OPEN_RUN_FILE(src, Path)) return false;
  // The file must hold exactly nRows pairs, and each pair's first value is kept as the period of
  // its row.
  Periods.assign(static_cast<size_t>(nRows), 0.0f);
  float Value = 0.0f;
  for (int32_t j = 0; j < nRows; ++j) {
    const FreeVar vars[2] = {FREE_REAL(Periods[j]), FREE_REAL(Value)};
    if (READ_FREE(src, vars, 2) != FREE_OK) return false;
  }
  // A longer file is a curve of another run.
  const FreeVar vars[2] = {FREE_REAL(Value), FREE_REAL(Value)};
  // If one more pair reads, the file is longer than nRows, and the curve is refused.
  const bool bMore = READ_FREE(src, vars, 2) == FREE_OK;
  CLOSE_INPUT(src);
  return !bMore;
}

// ---- The skeleton -----------------------------------------------------------------

bool IS_SKELETON_NODE(const Grid& grid, int64_t i, int64_t j, float Threshold) {
  // The first and last rows lack a neighbour and cannot be nodes. For a column of values 1, 3, 2
  // with threshold 2, row 2 is a node because it is at least the threshold and above both
  // neighbours.
  if (j < 2 || j >= grid.nY) return false;
  const auto Z = [&](int64_t row) { return grid.Z[GRID_CELL(grid.nX, i, row)]; };
  const float v = Z(j);
  if (v < Threshold) return false;
  if (Z(j - 1) >= v) return false;
  if (Z(j + 1) >= v) return false;
  return true;
}

void WRITE_SKELETON_LINE(OutputFile& file, const SkeletonLine& s) {
  WRITE_FORMATTED(file, "(I10,2G15.6)", {s.iWindowEnd, s.LogPeriod, s.RealPeriod});
}

bool READ_SKELETON_FILE(const std::string& Path, ReadFaultFn fault, std::vector<SkeletonLine>& Lines) {
  Lines.clear();
  LineSource src;
  if (!OPEN_RUN_FILE(src, Path)) return false;
  std::string_view Line;
  int64_t nLine = 0;
  while (NEXT_LINE(src, Line)) {
    ++nLine;
    // A blank line is skipped but still counted, so a report names the file's own line number.
    if (Line.find_first_not_of(" \t") == std::string_view::npos) continue;
    SkeletonLine s;
    LineSource one;
    // Each line is read on its own, so its three values must all come from that line.
    OPEN_TEXT(one, Line, true);
    const FreeVar vars[3] = {FREE_INTEGER(s.iWindowEnd), FREE_REAL(s.LogPeriod), FREE_REAL(s.RealPeriod)};
    if (READ_FREE(one, vars, 3) != FREE_OK) {
      fault("line " + std::to_string(nLine) + " of \"" + Path + "\" is not a window end and two numbers");
      std::abort();
    }
    Lines.push_back(s);
  }
  CLOSE_INPUT(src);
  return true;
}

// ---- The pair ----------------------------------------------------------------------

FileIdentity IDENTITY_OF(int fd) {
  FileIdentity id;
  struct stat st;
  // If fstat fails, the identity keeps its default fields.
  if (::fstat(fd, &st) == 0) {
    id.iDevice = st.st_dev;
    id.iInode = st.st_ino;
    id.nBytes = st.st_size;
    id.Modified = st.st_mtim;
  }
  return id;
}

bool STILL_THE_FILE(const std::string& Path, const FileIdentity& id) {
  struct stat st;
  // The file must still be there, with the same device, inode and size, and the same modification
  // time down to the nanosecond.
  return ::stat(Path.c_str(), &st) == 0 && st.st_dev == id.iDevice && st.st_ino == id.iInode &&
         st.st_size == id.nBytes && st.st_mtim.tv_sec == id.Modified.tv_sec &&
         st.st_mtim.tv_nsec == id.Modified.tv_nsec;
}

std::string PAIR_STAMP_TEXT(uint64_t nGridBytes, uint64_t GridChecksum, uint64_t nTableBytes,
                            uint64_t TableChecksum) {
  char text[96];
  // The fields have fixed width: sizes are 20 zero-padded decimal digits and checksums are 16 hex
  // digits, 86 characters in all. So equal sizes and checksums always give equal text.
  std::snprintf(text, sizeof text, "grid %020llu %016llx table %020llu %016llx",
                static_cast<unsigned long long>(nGridBytes), static_cast<unsigned long long>(GridChecksum),
                static_cast<unsigned long long>(nTableBytes), static_cast<unsigned long long>(TableChecksum));
  return text;
}

namespace {

// The size and checksum of an open file's whole contents; false when it cannot be read.
bool SEAL_OF(int fd, uint64_t& nBytes, uint64_t& Checksum) {
  std::vector<char> Buffer(1 << 16);
  nBytes = 0;
  Checksum = FILE_CHECKSUM_START;
  for (;;) {
    // pread reads by offset from the start of the file, whatever the descriptor's position, and
    // leaves that position where it was.
    const ssize_t n = ::pread(fd, Buffer.data(), Buffer.size(), static_cast<off_t>(nBytes));
    // A read cut short by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    Checksum = FILE_CHECKSUM(Checksum, Buffer.data(), static_cast<size_t>(n));
    nBytes += static_cast<uint64_t>(n);
  }
}

}  // namespace

PairProof PROVE_PAIR(const std::string& Folder, int GridFd, int TableFd) {
  LineSource stamp;
  if (!OPEN_INPUT(stamp, Folder + "/" + PAIR_STAMP_FILE_NAME)) {
    // A stamp that is there but cannot be read proves nothing either way.
    struct stat st;
    // With no stamp the pair is not stamped. A stamp that exists but does not open counts as
    // mismatched.
    return ::stat((Folder + "/" + PAIR_STAMP_FILE_NAME).c_str(), &st) == 0 ? PAIR_MISMATCHED : PAIR_NOT_STAMPED;
  }
  std::string_view Line;
  // An empty stamp proves nothing and counts as mismatched.
  if (!NEXT_LINE(stamp, Line)) return PAIR_MISMATCHED;
  uint64_t nGrid = 0, GridSum = 0, nTable = 0, TableSum = 0;
  if (!SEAL_OF(GridFd, nGrid, GridSum) || !SEAL_OF(TableFd, nTable, TableSum)) return PAIR_MISMATCHED;
  // Only the stamp's first line is compared, and it must equal the freshly computed text exactly.
  return Line == PAIR_STAMP_TEXT(nGrid, GridSum, nTable, TableSum) ? PAIR_PROVEN : PAIR_MISMATCHED;
}
