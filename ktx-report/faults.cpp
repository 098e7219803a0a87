#include "faults.h"

#include <cstdlib>

#include "console.h"

// The program's own stderr line (console.h): one line whatever the text holds.
void REPORT_FAULT(std::string_view condition) {
  WRITE_NOTE(condition);
  END_PROGRAM(1);
}

void REPORT_NOTE(std::string_view note) { WRITE_NOTE(note); }
