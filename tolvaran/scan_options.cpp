#include "scan_options.h"

#include <string>
#include <vector>

#include "command_line.h"

namespace {

CommandSpec SCANNER_COMMAND() {
  return {
      "tolvaran",
      "[FILE ...]",
      "Moving-window period scanner: for every window of a fixed number of events and every\n"
      "trial period, the gain in log-likelihood of a cosine-modulated Poisson intensity\n"
      "over a constant rate. Without options it asks its questions on the console (a blank\n"
      "file-name answer takes the next FILE); it writes KTX_out.grd, StretchCoeff.dat and\n"
      "DeltaLogLik_for_each_Window/ in the current folder.\n",
      {},
      "Exit status: 0 done; 1 an input fault, after the pause; 2 an abnormal end (the\n"
      "answers run out, an output cannot be written), named in one line on standard error;\n"
      "128 + n when stopped by signal n.\n",
  };
}

}  // namespace

bool TAKE_SCAN_OPTIONS(int argc, char** argv) {
  if (argc < 2 || argv[1][0] != '-' || argv[1][1] == '\0') return false;
  std::vector<std::string> Operands;
  TAKE_COMMAND_LINE(SCANNER_COMMAND(), argc, argv, Operands);
  return true;
}
