/*
 * Writes each banner line to the console in order, calls AU, then writes a hyphen line.
 */
#include "banner.h"

#include "console.h"
#include "notice.h"

void WRITE_PROGRAM_BANNER(const char* const* Lines, size_t nLines) {
  for (size_t i = 0; i < nLines; ++i) WRITE_LINE(Lines[i]);
  AU();
  WRITE_LINE("--------------------------------------------------------");
}
