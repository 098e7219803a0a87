// tolvaran's command line. Without arguments, or with file names only (the fallback of
// an empty name answer), the run holds its dialogue; a first argument that starts with
// '-' makes the whole command line options, which then give everything the dialogue
// would ask.
#pragma once

#include <string>

#include "scan_parameters.h"

struct ScanRequest {
  std::string EventsFile;  // as given
  std::string Dir = ".";   // where the outputs go
  ScanParameters Parameters;
};

// Reads the options when the command line is options: --help and --version answer and
// end the program, a usage fault (an unknown option, a value missing, malformed or out
// of its fixed range, a shift longer than the window) ends it with one line on stderr
// and status 2. True when the command line was options and filled request.
bool TAKE_SCAN_OPTIONS(int argc, char** argv, ScanRequest& request);
