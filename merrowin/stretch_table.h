// The stretch table that the scanner left in the working directory.
#pragma once

#include <cstdint>
#include <vector>

// Reads "StretchCoeff.dat": every record of four numbers counts as a window, up to the
// first record that does not read; StretchCoeff receives the fourth numbers in file
// order. A missing file is reported and ends with the pause.
void LOAD_STRETCH_TABLE(std::vector<float>& StretchCoeff, int32_t& nWindows);
