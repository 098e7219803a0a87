/*
 * Turns an option-style command line into a ScanRequest. A spec built over the request's own
 * fields lets the command-line reader drop each option's value straight into EventsFile, Dir or
 * the three parameters, each with its fixed range check. Only after every option is in does this
 * code check the one rule that ties two values together, the shift against the window, since
 * neither option alone knows the other's value. That fault ends the run with one line on standard
 * error and status 2.
 */
#include "scan_options.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "descriptors.h"

namespace {

// The value binders are given r's fields, so reading the options fills the request in place. --dir
// alone lacks the trailing true that the other four carry, matching its bracketed place in the
// usage line; when it is not given, Dir keeps its default.
CommandSpec SCANNER_COMMAND(ScanRequest& r) {
  ScanParameters& p = r.Parameters;
  // The window and shift take int32_t's maximum as their upper bound here. The window's real
  // bound, MOST_WINDOW, needs the catalogue's size, which is unknown until the event file is read,
  // and the shift's needs the window.
  return {
      "tolvaran",
      "[FILE ...]\n   or: tolvaran --events FILE --periods N --window W --shift S [--dir DIR]",
      "Moving-window period scanner: for every window of a fixed number of events and every\n"
      "trial period, the gain in log-likelihood of a cosine-modulated Poisson intensity\n"
      "over a constant rate. It writes KTX_out.grd, StretchCoeff.dat and the folder\n"
      "DeltaLogLik_for_each_Window.\n"
      "Without options it asks its questions on the console and writes in the current\n"
      "folder (a blank file-name answer takes the next FILE). With options it asks\n"
      "nothing: they give the answers, and the files go to DIR, byte for byte the same.\n",
      {
          {"--events", "FILE", TAKE_TEXT(r.EventsFile), "needs a file name",
           "the event times: one per line, non-decreasing", true},
          {"--periods", "N", TAKE_WHOLE(p.nPeriods, LEAST_PERIODS, MOST_PERIODS),
           "needs a whole number from 2 up", "the number of period values, 2 or more", true},
          {"--window", "W", TAKE_WHOLE(p.iTwindow, LEAST_WINDOW, std::numeric_limits<int32_t>::max()),
           "needs a whole number from 2 up", "the window length in events, 2 up to the number of events", true},
          {"--shift", "S", TAKE_WHOLE(p.iTshift, LEAST_SHIFT, std::numeric_limits<int32_t>::max()),
           "needs a whole number from 1 up", "the shift between windows in events, 1 up to W", true},
          {"--dir", "DIR", TAKE_TEXT(r.Dir), "needs a folder name",
           "the folder of the outputs, made when missing (default: the\ncurrent folder)"},
      },
      "Exit status: 0 done; 1 an input fault (without options after the pause; with them\n"
      "at once, named in one line on standard error); 2 a bad option, or an abnormal end\n"
      "(the answers run out, an output cannot be written), named in one line on standard\n"
      "error; 128 + n when stopped by signal n.\n",
  };
}

// The result of WRITE_ALL is ignored because the program ends with status 2 either way. The
// "tolvaran: " prefix gives the one-line form that the exit-status text describes.
[[noreturn]] void USAGE_FAULT(const std::string& reason) {
  const std::string line = "tolvaran: " + reason + "\n";
  (void)WRITE_ALL(STDERR_FILENO, line.data(), line.size());
  END_PROGRAM(2);
}

}  // namespace

bool TAKE_SCAN_OPTIONS(int argc, char** argv, ScanRequest& request) {
  // Returns false, leaving request untouched, when there is no argument, when the first does not
  // start with '-', or when it is a lone "-". For example, "tolvaran data.txt" and "tolvaran -"
  // both keep the dialogue.
  if (argc < 2 || argv[1][0] != '-' || argv[1][1] == '\0') return false;
  std::vector<std::string> Operands;
  TAKE_COMMAND_LINE(SCANNER_COMMAND(request), argc, argv, Operands);
  const ScanParameters& p = request.Parameters;
  // MOST_SHIFT is the window itself, so a shift equal to the window is accepted. --window 50
  // --shift 60 stops here with "...from 1 to the window's 50, not "60"".
  if (p.iTshift > MOST_SHIFT(p.iTwindow)) {
    USAGE_FAULT("--shift needs a whole number from 1 to the window's " + std::to_string(p.iTwindow) + ", not \"" +
                std::to_string(p.iTshift) + "\"");
  }
  return true;
}
