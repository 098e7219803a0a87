#include "faults.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void WRITE_STDERR_LINE(std::string_view text) {
  std::string line = "ktx-report: ";
  // One line: a line end inside a file name would split the report.
  for (const char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  line += '\n';
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace

void REPORT_FAULT(std::string_view condition) {
  WRITE_STDERR_LINE(condition);
  std::_Exit(1);
}

void REPORT_NOTE(std::string_view note) { WRITE_STDERR_LINE(note); }
