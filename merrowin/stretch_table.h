// The stretch table that the scanner left in the working directory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

// The table as read: one record per window.
struct StretchCoefficients {
  int32_t nWindows = 0;
  std::vector<float> StretchCoeff;  // the fourth number of each record
  std::vector<float> WindowEnd;     // the first: the window's end in events
  // The file that was read, to tell whether the one in the folder is still that file.
  dev_t iDevice = 0;
  ino_t iInode = 0;
  off_t nBytes = 0;
  struct timespec Modified = {};
};

// Reads "StretchCoeff.dat": every record of four numbers counts as a window, up to the
// first record that does not read; the arrays receive the records' numbers in file
// order. A missing file is reported and ends with the pause.
void LOAD_STRETCH_TABLE(StretchCoefficients& table);

// Whether "StretchCoeff.dat" in the folder is still the file that was read: not
// replaced by another run's, not changed.
bool STRETCH_TABLE_UNCHANGED(const StretchCoefficients& table);

// Notes on stderr the first record whose window end differs from the grid's column of
// the same number (xLo + (i - 1) WindowEndStep), as a pair that one run wrote never does.
void NOTE_WINDOW_ENDS_THAT_DIFFER(const StretchCoefficients& table, double xLo, float WindowEndStep);
