// tolvaran with a choice of search engine, for the end-to-end equality tests: the same
// run as tolvaran's (RUN_TOLVARAN), with the scan's searches made by the engine named on the
// command line. Options are taken out before the remaining arguments serve, as in
// tolvaran, as file names for an empty answer.
//
//   tolvaran_engines --engine=reference|best|KIND [--threads=N] [file ...]
//   tolvaran_engines --kinds | --best
// "best" is FAST_SEARCH_ENGINE(), the engine tolvaran itself scans with; KIND is a name of
// the kinds' table, and --kinds lists them, one a line; --best names the kind dispatch
// picks on this processor. A kind this processor does not run
// ends with status 3 (the tests skip it); a name no kind has is refused with status 2.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "engine.h"
#include "engine_probe.h"
#include "program.h"

int main(int argc, char** argv) {
  // -2 the plain reference, -1 the best kind, else the kind asked for.
  constexpr int REFERENCE = -2, BEST = -1;
  int iEngine = REFERENCE;
  int32_t nThreads = ENGINE_THREADS();
  bool bKinds = false, bBest = false;
  const std::string ENGINE_FAULT = "takes reference, best, " + std::string(ENGINE_KIND_FAULT()).substr(6);
  std::vector<std::string> Operands;
  TAKE_COMMAND_LINE({"tolvaran_engines",
                     "[--engine=NAME] [--threads=N] [file ...] | --kinds | --best",
                     "tolvaran with a choice of search engine.\n",
                     {{"--engine", "NAME",
                       [&iEngine, kind = TAKE_ENGINE_KIND(iEngine)](std::string_view name) {
                         if (name == "reference" || name == "best") {
                           iEngine = name == "best" ? BEST : REFERENCE;
                           return true;
                         }
                         return kind(name);
                       },
                       ENGINE_FAULT.c_str(), "the search engine: reference, best or a kind (default reference)"},
                      {"--kinds", nullptr, TAKE_FLAG(bKinds), "", "list the kinds, one a line, and end"},
                      {"--best", nullptr, TAKE_FLAG(bBest), "", "name the kind this processor is given, and end"},
                      {"--threads", "N", TAKE_WHOLE(nThreads, 1, 1024), "needs a whole number from 1 to 1024",
                       "threads of a fast engine of a named kind (default: every core)"}},
                     "",
                     true},
                    argc, argv, Operands);
  if (bBest) {
    std::printf("%s\n", ENGINE_NAME(ENGINE_BEST()));
    return 0;
  }
  if (bKinds) {
    for (EngineKind k : ENGINE_KINDS()) std::printf("%s\n", ENGINE_NAME(k));
    return 0;
  }
  SearchEngine engine = SEARCH_REFERENCE;
  if (iEngine == BEST) {
    engine = FAST_SEARCH_ENGINE();
  } else if (iEngine >= 0) {
    const EngineKind kind = static_cast<EngineKind>(iEngine);
    if (!ENGINE_SUPPORTED(kind)) return 3;  // not runnable here
    engine = FAST_SEARCH_ENGINE(kind, nThreads);
  }
  std::vector<char*> args = {argv[0]};
  for (std::string& a : Operands) args.push_back(a.data());
  RUN_TOLVARAN(static_cast<int>(args.size()), args.data(), engine);
}
