// The command line of ktx-report: options in the usual form ("--name VALUE" or
// "--name=VALUE"), checked before any file is read. Its table is in options.cpp: an
// option is one entry there and a field here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"

enum NullKind { NULL_POISSON = 0, NULL_INTERVALS = 1, NULL_CLUSTERED = 2 };

// Simulated windows by default: enough to give the 1 % window level to about 3 % (one
// standard error), and (N + 1) a multiple of 100, so that the levels of alpha 0.05 and
// 0.01 fall on whole ranks.
constexpr int64_t DEFAULT_SIMULATIONS = 1999;
constexpr int64_t MAX_SIMULATIONS = 100000000;

struct ReportOptions {
  std::vector<double> Alphas{0.05, 0.01};
  int64_t nSimulations = DEFAULT_SIMULATIONS;
  uint64_t iSeed = 1;
  NullKind iNull = NULL_POISSON;
  std::string EventsFile;  // empty when not given
  bool bMagnitudes = false; // the event file's second column holds magnitudes
  std::vector<double> Periods;  // --period: periods chosen beforehand, in the event file's unit
  std::string Dir = ".";
  int nThreads = 0;        // 0: every core
  bool bProgress = false;  // the progress bar on stderr even where it is not a terminal
  bool bExact = false;     // simulations on the bit-exact engine instead of the moment engine
  bool bHelp = false;
  bool bVersion = false;
};

// Fills options from the arguments; false with a one-line reason when they cannot be
// taken (an unknown option, a value missing or out of range, the intervals or
// clustered null or --period without an event file, magnitudes without the clustered
// null). --help and --version set bHelp or bVersion and nothing else.
bool PARSE_OPTIONS(int argc, char** argv, ReportOptions& options, std::string& reason);

// The text of --help.
std::string USAGE_TEXT();
