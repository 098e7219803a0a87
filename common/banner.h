// The start of tolvaran and merrowin, the two dialogue programs: the program's banner,
// the notice and a hyphen line.
#pragma once

#include <cstddef>

// Writes the banner lines as console messages, then the notice (AU) and the hyphen line.
void WRITE_PROGRAM_BANNER(const char* const* Lines, size_t nLines);

template <size_t N>
void WRITE_PROGRAM_BANNER(const char* const (&Lines)[N]) {
  WRITE_PROGRAM_BANNER(Lines, N);
}
