// The files of a run, each format's reader and writer side by side: the grid and the
// stretch table that the scanner writes as a pair, its per-window curve files, and the
// skeleton that the extractor writes from the pair. The skeleton extractor and the
// significance report read them through here alone; the names are in file_names.h.
//
// The grid's axes: column i (1-based) is the window ending at xLo + (i - 1) times the
// window-end step, row j the period node of log10 dimensionless period yLo + (j - 1)
// times the log-period step; the cell of window i and node j is Z[GRID_CELL(nX, i, j)].
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file_names.h"
#include "freeform.h"
#include "output_file.h"

// What a read that cannot go on ends with, given the reason: the abnormal end in the
// skeleton extractor, the report's own fault in the significance report. It does not
// return.
typedef void (*ReadFaultFn)(std::string_view reason);

// Opens a file of a run for reading: this system wrote it, so NaN and infinities in it
// read as such. False when it cannot be opened.
bool OPEN_RUN_FILE(LineSource& src, const std::string& Path);

// ---- The axes ---------------------------------------------------------------------

// Column spacing of the grid, in events. A single column has no spacing: its x is xLo.
float WINDOW_END_STEP(double xLo, double xHi, int32_t nX);
// Row spacing of the grid, in log10 of the dimensionless period.
float LOG_PERIOD_STEP(float yLo, float yHi, int32_t nY);
// x of column i (1-based), in double precision.
double WINDOW_X(double xLo, float WindowEndStep, int64_t i);
// The window-end label of x: x truncated toward zero. False when x is not within
// 1.0E-5 of that whole number or the whole number is outside the 32-bit range (NaN
// included).
bool WINDOW_LABEL(double x, int32_t& iLabel);
// log10 of the dimensionless period of row j (1-based), and that period in real time
// units for a window with the given stretch coefficient.
float LOG_PERIOD(float yLo, float LogPeriodStep, int64_t j);
float REAL_PERIOD(float LogPeriod, float StretchCoeff);

// ---- The grid ("KTX_out.grd") -----------------------------------------------------

struct Grid {
  int32_t nX = 0, nY = 0;      // columns (windows) and rows (period nodes)
  double xLo = 0.0, xHi = 0.0; // window ends of the first and the last column, exactly
  float yLo = 0.0f, yHi = 0.0f;
  std::vector<float> Z;        // nX * nY values, at GRID_CELL
};

// Where the value of window i and period node j (both from 1) is kept in an array laid
// out as a grid of nX columns: row after row, a row holding one node across the windows.
inline size_t GRID_CELL(int32_t nX, int64_t i, int64_t j) {
  return static_cast<size_t>(j - 1) * static_cast<size_t>(nX) + static_cast<size_t>(i - 1);
}

// The grid's first two lines, from src opened at its start: line 1 is passed over, line 2
// gives nX and nY. Name is the file's name in reports.
void READ_GRID_COUNTS(LineSource& src, std::string_view Name, ReadFaultFn fault, Grid& grid);
// The rest, after READ_GRID_COUNTS: the x and y limits, then the nY rows of nX values, as
// lines of as many values as line 6 holds (measured there, then the file read again).
// A file too short for the rows its header promises is refused before Z is sized.
void READ_GRID_VALUES(LineSource& src, std::string_view Name, ReadFaultFn fault, Grid& grid);
// How many values every full line of a grid row holds, measured on the grid's line 6:
// the largest k up to 99 for which k reals read from the line's first 2000 characters.
// 0 when the line holds no readable number.
int32_t COUNT_LINE_VALUES(std::string_view Line);
// Notes on stderr the non-blank lines after the rows the header promises: they are not
// part of the grid that was read.
void NOTE_GRID_LINES_LEFT_UNREAD(LineSource& src);

// The grid's five header lines: "DSAA"; the column and row counts; the first and the last
// window end in events; 0 and log10 of the window length; the z range.
void WRITE_GRID_HEADER(OutputFile& file, int32_t nX, int32_t nY, int32_t iFirstEnd, int32_t iLastEnd,
                       float Log10Window, float zMin, float zMax);
// One row: a period node's values across the windows, in free form, four to a line.
void WRITE_GRID_ROW(OutputFile& file, const float* Row, size_t nX);

// ---- The stretch table ("StretchCoeff.dat") ---------------------------------------

// One record per window: its end in events, the real time of its last event, its length
// in real time and its stretch coefficient.
struct StretchTable {
  int32_t nWindows = 0;
  std::vector<float> WindowEnd;
  std::vector<float> WindowEndTime;
  std::vector<float> WindowLength;
  std::vector<float> StretchCoeff;
};

// Every record of four numbers counts as a window, up to the first record that does not
// read, whatever follows it. The records are counted first and read again once storage
// for them is taken. Name is the file's name in reports.
void READ_STRETCH_TABLE(LineSource& src, std::string_view Name, StretchTable& table);
// One record: (I10,3G15.6).
void WRITE_STRETCH_RECORD(OutputFile& file, int32_t iWindowEnd, float EndTime, float Length, float StretchCoeff);

// ---- The curve files (DeltaLogLik_for_each_Window/) --------------------------------

// The name of the curve file of the window that ends at iWindowEnd, inside the curve
// folder: the window end in ten digits with leading zeros, ".dat".
std::string CURVE_FILE_NAME(int32_t iWindowEnd);
// One line of a curve: the period in real time units and the increment, (2G15.6).
void WRITE_CURVE_LINE(OutputFile& file, float RealPeriod, float DeltaLogLik);
// The first column (the real period) of a curve file; false when the file cannot be
// opened or does not hold exactly nRows lines of two numbers.
bool READ_CURVE_PERIODS(const std::string& Path, int32_t nRows, std::vector<float>& Periods);

// ---- The skeleton ("KTX_Skeleton.dat") --------------------------------------------

// One line: window end, log10 of the dimensionless period, real period.
struct SkeletonLine {
  int32_t iWindowEnd = 0;
  float LogPeriod = 0.0f;
  float RealPeriod = 0.0f;
};

// Whether node j of column i (1-based) is a skeleton point: a node strictly inside the
// period axis (1 < j < nY), reaching Threshold and strictly above both neighbours in
// period. In this order and with these comparisons a NaN node passes, and a NaN
// neighbour does not hold a node back.
bool IS_SKELETON_NODE(const Grid& grid, int64_t i, int64_t j, float Threshold);

// One line, (I10,2G15.6).
void WRITE_SKELETON_LINE(OutputFile& file, const SkeletonLine& s);
// False when the file is absent; a non-blank line that is not three numbers is the fault.
bool READ_SKELETON_FILE(const std::string& Path, ReadFaultFn fault, std::vector<SkeletonLine>& Lines);

// ---- The pair ----------------------------------------------------------------------

// A file as it was when it was read, to tell later whether the name still leads to it
// unchanged: not replaced by another run's, not written over.
struct FileIdentity {
  dev_t iDevice = 0;
  ino_t iInode = 0;
  off_t nBytes = 0;
  struct timespec Modified = {};
};

// The identity of an open file; all zero when it cannot be told.
FileIdentity IDENTITY_OF(int fd);
// Whether the name leads to the file of that identity.
bool STILL_THE_FILE(const std::string& Path, const FileIdentity& id);

// The stamp of a pair: one line of fixed width, "grid", the grid's size in bytes (20
// digits) and checksum (16 hexadecimal digits), "table", the same of the stretch table.
// The scanner writes it with the pair and renames it over the old one before the pair's
// own two renames; written in place, it is written after them. Whatever instant a run
// stops, the stamp then either describes both files in the folder or not both of them.
std::string PAIR_STAMP_TEXT(uint64_t nGridBytes, uint64_t GridChecksum, uint64_t nTableBytes,
                            uint64_t TableChecksum);

enum PairProof {
  PAIR_NOT_STAMPED,  // no stamp beside the pair (an older run, files from elsewhere)
  PAIR_PROVEN,       // the stamp describes both open files
  PAIR_MISMATCHED,   // it does not: the two are not one run's pair
};
// Compares the open grid and stretch table (read whole, from their starts, without
// moving their offsets) with the stamp in Folder. The run's folder is to be locked
// meanwhile.
PairProof PROVE_PAIR(const std::string& Folder, int GridFd, int TableFd);

// The message of a pair that does not belong together.
inline constexpr char PAIR_MISMATCH_MESSAGE[] = "Two input files do not correspond each other!";
