// How ktx-report reports: a fault of its inputs ends it with one line on stderr that
// names the condition and exit status 1; a note (what a run leaves out or doubts) is
// one line on stderr and the run goes on. Conditions that common/ reports (an output
// that cannot be written, memory that cannot be obtained) end it with status 2.
#pragma once

#include <string_view>

[[noreturn]] void REPORT_FAULT(std::string_view condition);
void REPORT_NOTE(std::string_view note);
