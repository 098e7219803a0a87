#include "skeleton_options.h"

#include <string>
#include <vector>

#include "command_line.h"

namespace {

CommandSpec SKELETON_COMMAND() {
  return {
      "merrowin",
      "",
      "Skeleton extractor: run after tolvaran in the same folder. Reads KTX_out.grd and\n"
      "StretchCoeff.dat, asks for a DeltaLogLik threshold on the console and writes\n"
      "KTX_Skeleton.dat: every local maximum over period that reaches it, window by window,\n"
      "with its period in real time units.\n",
      {},
      "Exit status: 0 done; 1 an input fault, after the pause; 2 an abnormal end (the\n"
      "answers run out, an output cannot be written), named in one line on standard error;\n"
      "128 + n when stopped by signal n.\n",
  };
}

}  // namespace

bool TAKE_SKELETON_OPTIONS(int argc, char** argv) {
  if (argc < 2) return false;
  std::vector<std::string> Operands;
  TAKE_COMMAND_LINE(SKELETON_COMMAND(), argc, argv, Operands);
  return true;
}
