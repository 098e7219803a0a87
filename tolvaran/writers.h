// The three outputs of the scan, each file written and closed before the next is
// opened. An existing file is replaced as a whole once the new one is complete (see
// output_file.h). A file that cannot be opened or written is the abnormal end; the
// files replaced before it stay complete.
//
#pragma once

#include <cstdint>
#include <string>

#include "layout.h"
#include "output_file.h"

// "KTX_out.grd", a Surfer ASCII grid: "DSAA"; the column and row counts; the first and
// last window end in events; 0 and Log10Window; the z range; then one free-form row per
// period node, smallest period first, each row holding the nWindows increments in window
// order, four to a line.
// With a group, the grid replaces the old one only when the group is replaced.
void WRITE_GRID(const ScanLayout& layout, const ScanResults& results, OutputGroup* group = nullptr);
// The grid's lines into an open file.
void WRITE_GRID(OutputFile& file, const ScanLayout& layout, const ScanResults& results);

// "StretchCoeff.dat": one line per window of window end in events (I10), and the end
// time, the length in real time and the stretch coefficient (G15.6 each).
void WRITE_STRETCH_TABLE(const ScanLayout& layout, const ScanResults& results, OutputGroup* group = nullptr);
void WRITE_STRETCH_TABLE(OutputFile& file, const ScanLayout& layout, const ScanResults& results);

// The grid and the stretch table as one pair, with the stamp that proves it (see
// run_files.h): they replace the old pair together once all are complete. A folder
// that takes no stamp gets the pair without one.
void WRITE_RUN_PAIR(const ScanLayout& layout, const ScanResults& results);

// The name of the curve file of the window that ends at event iWindowEnd: CurrentDir,
// "/DeltaLogLik_for_each_Window/", the window end in ten digits with leading zeros, ".dat";
// without CurrentDir, or when the whole name would be too long for the system to open,
// the name relative to the current directory.
std::string WINDOW_CURVE_NAME(const std::string& CurrentDir, int32_t iWindowEnd);

// The directory "DeltaLogLik_for_each_Window" (created if it can be; an existing one is
// written into) and in it one file per window: for every period node the period in the
// time unit of the event times, 10^x / StretchCoeff, and the increment (2G15.6 per line).
void WRITE_WINDOW_CURVES(const ScanLayout& layout, const ScanResults& results);
