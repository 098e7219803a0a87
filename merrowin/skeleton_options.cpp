/*
 * Builds merrowin's command description, binding each option to a field of the caller's
 * SkeletonRequest, and runs the shared command-line parser on it only when arguments are present.
 */
#include "skeleton_options.h"

#include <vector>

#include "command_line.h"
#include "threshold.h"

namespace {

// The lambda keeps a reference to Threshold, so the request must outlive the parse; text that
// PARSE_THRESHOLD refuses leaves the value unchanged.
OptionTaker TAKE_THRESHOLD(float& Threshold) {
  return [&Threshold](std::string_view text) { return PARSE_THRESHOLD(text, Threshold); };
}

CommandSpec SKELETON_COMMAND(SkeletonRequest& r) {
  return {
      "merrowin",
      "\n   or: merrowin --threshold X [--dir DIR]",
      "Skeleton extractor: run after tolvaran in its folder. Reads KTX_out.grd and\n"
      "StretchCoeff.dat and writes KTX_Skeleton.dat: every local maximum over period whose\n"
      "DeltaLogLik reaches the threshold, window by window, with its period in real time.\n"
      "Without options it asks for the threshold on the console and works in the current\n"
      "folder; with them it asks nothing and works in DIR, writing the same file.\n",
      {
          {"--threshold", "X", TAKE_THRESHOLD(r.Threshold), "needs a number, 0 or more (Infinity too)",
           "the DeltaLogLik threshold, 0 or more", true},
          {"--dir", "DIR", TAKE_TEXT(r.Dir), "needs a folder name", "the run folder (default: the current folder)"},
      },
      "Exit status: 0 done; 1 an input fault (without options after the pause; with them\n"
      "at once, named in one line on standard error); 2 a bad option, or an abnormal end\n"
      "(the answers run out, an output cannot be written), named in one line on standard\n"
      "error; 128 + n when stopped by signal n.\n",
  };
}

}  // namespace

bool TAKE_SKELETON_OPTIONS(int argc, char** argv, SkeletonRequest& request) {
  // With no arguments the dialogue runs; any argument, even one that is not an option, goes to the
  // parser.
  if (argc < 2) return false;
  std::vector<std::string> Operands;
  TAKE_COMMAND_LINE(SKELETON_COMMAND(request), argc, argv, Operands);
  return true;
}
