/*
 * Defines ktx-report's command line as one table of options. Each entry binds a field of a
 * ReportOptions to a taker with its range, the message for a bad value and its help text.
 * PARSE_OPTIONS resets the options, lets the generic parser fill them from the table, and then
 * checks the pairings of options that no single entry can check alone. USAGE_TEXT builds the same
 * table over a throwaway ReportOptions only to render the help.
 */
#include "options.h"

#include <cmath>
#include <string_view>

namespace {

// The interval is open: an alpha of exactly 0 or 1 is refused with the list's message.
bool IS_PROBABILITY(double a) { return a > 0.0 && a < 1.0; }
// Strictly positive, so a period of 0 is refused.
bool IS_PERIOD(double T) { return T > 0.0; }

// The table of ktx-report's options: one entry each, read into o.
CommandSpec REPORT_COMMAND(ReportOptions& o) {
  // Each entry holds the option's name, the name of its value (null for flags), the taker that
  // checks and stores it, the message for a bad value, and the help text. --threads accepts 1 to
  // 1024, so "every core" can only come from the field's default and cannot be typed. --seed
  // accepts every 64-bit value.
  return {
      "ktx-report",
      "[OPTIONS]",
      "Tells how significant the DeltaLogLik of every cell of a tolvaran run is. Run it in\n"
      "the folder where tolvaran (and merrowin) ran. Reads KTX_out.grd, StretchCoeff.dat,\n"
      "the curve files in DeltaLogLik_for_each_Window/ and, when present, KTX_Skeleton.dat\n"
      "(merrowin need not run first: local_max marks the maxima it would list at 0);\n"
      "writes KTX_Report.csv (one row per grid cell) and KTX_Levels.csv (one row per alpha)\n"
      "there, and a short summary on standard output.\n",
      {
          {"--alpha", "LIST", TAKE_REAL_LIST(o.Alphas, IS_PROBABILITY), "needs a comma-separated list of probabilities between 0 and 1",
           "false-alarm probabilities, comma-separated (default 0.05,0.01)"},
          {"--simulations", "N", TAKE_WHOLE(o.nSimulations, int64_t{1}, MAX_SIMULATIONS),
           "needs a whole number from 1 to 100000000",
           "simulated windows of the null (default 1999; per observed window\nfor the intervals null)"},
          {"--seed", "S", TAKE_WHOLE(o.iSeed, uint64_t{0}, UINT64_MAX),
           "needs a whole number from 0 to 18446744073709551615",
           "seed of the simulations (default 1); the same seed gives the\nsame numbers whatever the thread count"},
          {"--null", "KIND",
           TAKE_CHOICE(o.iNull, {{"poisson", NULL_POISSON}, {"intervals", NULL_INTERVALS}, {"clustered", NULL_CLUSTERED}}),
           "takes poisson, intervals or clustered",
           "poisson: windows of a homogeneous Poisson process (default);\n"
           "intervals: each window's own inter-event intervals shuffled (a\n"
           "renewal process); needs --events and costs N scans per window;\n"
           "clustered: windows of a self-exciting (Hawkes/ETAS) model fitted\n"
           "to the whole catalogue, each cell judged by the gain of a cosine\n"
           "in the background with the excitation kept (conditional_gain);\n"
           "needs --events; writes the fit to KTX_Model.csv"},
          {"--events", "FILE", TAKE_TEXT(o.EventsFile), "needs a file name",
           "the event file tolvaran scanned: gives each cell's amplitude,\nits 95 % interval and peak time "
           "(needed by --null intervals\nand --null clustered)"},
          {"--magnitudes", nullptr, TAKE_FLAG(o.bMagnitudes), "takes no value",
           "with --null clustered: the second number of each line of the\n"
           "event file is the event's magnitude, and an event's offspring\ngrow with it as in the ETAS model"},
          {"--period", "T[,T2..]", TAKE_REAL_LIST(o.Periods, IS_PERIOD), "needs a comma-separated list of positive periods",
           "periods chosen beforehand, in the event file's unit: each window's\n"
           "fit at exactly that period and its single-test p, in KTX_Period.csv;\n"
           "needs --events"},
          {"--dir", "DIR", TAKE_TEXT(o.Dir), "needs a folder name", "folder of the run (default: the current folder)"},
          {"--threads", "N", TAKE_WHOLE(o.nThreads, 1, 1024), "needs a whole number from 1 to 1024",
           "threads of the scan engine (default: every core)"},
          {"--progress", nullptr, TAKE_FLAG(o.bProgress), "",
           "show the progress bar on stderr even where stderr is not a terminal\n"
           "(under mpirun, whose ranks write to pipes that it passes on)"},
          {"--exact", nullptr, TAKE_FLAG(o.bExact), "",
           "scan the simulations with tolvaran's bit-exact engine instead of the\n"
           "moment series (about 10 times slower; by default the increments agree\n"
           "within a few 1e-5 and every cell that decides a verdict is searched\n"
           "on the exact engine, so p_cell and fap_window are the same; see the README)"},
      },
      "Exit status: 0 done; 1 an input fault (a missing or mismatched file, a bad magnitude,\n"
      "a self-exciting fit that does not converge or reaches a branching ratio of 1), named\n"
      "in one line on standard error; 2 a bad option, or an abnormal end (an output that\n"
      "cannot be written, memory that cannot be obtained); 128 + n when stopped by signal n.\n",
  };
}

}  // namespace

bool PARSE_OPTIONS(int argc, char** argv, ReportOptions& options, std::string& reason) {
  // options is an output parameter, so it is reset first: defaults come from ReportOptions'
  // initialisers, and values from an earlier call cannot leak in.
  options = ReportOptions();
  // The table is built over the options just reset, so its takers write into them as the parse
  // goes.
  const CommandSpec command = REPORT_COMMAND(options);
  std::vector<std::string> Operands;
  // Help and version return true with their flag set and skip the pairing checks below, so --help
  // together with --magnitudes still succeeds.
  switch (PARSE_COMMAND_LINE(command, argc, argv, Operands, reason)) {
    case COMMAND_FAULT:
      return false;
    case COMMAND_HELP:
      options.bHelp = true;
      return true;
    case COMMAND_VERSION:
      options.bVersion = true;
      return true;
    case COMMAND_RUN:
      break;
  }
  // These checks run after every option has been read, so option order does not matter: --events F
  // --null intervals passes in either order. Only the first failing check is reported.
  if (options.iNull == NULL_INTERVALS && options.EventsFile.empty()) {
    reason = "--null intervals needs the event file: --events FILE";
    return false;
  }
  if (options.iNull == NULL_CLUSTERED && options.EventsFile.empty()) {
    reason = "--null clustered needs the event file: --events FILE";
    return false;
  }
  // --magnitudes without --null is refused here, since the null kind then stays at its default.
  if (options.bMagnitudes && options.iNull != NULL_CLUSTERED) {
    reason = "--magnitudes is for --null clustered";
    return false;
  }
  // --period needs --events whatever the null, even with the default poisson one.
  if (!options.Periods.empty() && options.EventsFile.empty()) {
    reason = "--period needs the event file: --events FILE";
    return false;
  }
  return true;
}

std::string USAGE_TEXT() {
  // The table's texts are fixed strings, so a ReportOptions left at its defaults is enough to
  // render them.
  ReportOptions unused;
  return HELP_TEXT(REPORT_COMMAND(unused));
}
