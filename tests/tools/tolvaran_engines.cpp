// tolvaran with a choice of search engine, for the end-to-end equality tests: the same
// run as tolvaran's (RUN_TOLVARAN), with the scan's searches made by the engine named on the
// command line. Options are taken out before the remaining arguments serve, as in
// tolvaran, as file names for an empty answer.
//
//   tolvaran_engines --engine=reference|best|portable|avx2|avx512 [--threads=N] [file ...]
// "best" is FAST_SEARCH_ENGINE(), the engine tolvaran itself scans with.
#include <cstring>
#include <cstdlib>
#include <vector>

#include "command_line.h"
#include "engine.h"
#include "program.h"

int main(int argc, char** argv) {
  // -2 the plain reference, -1 the best kind, else the kind asked for.
  constexpr int REFERENCE = -2, BEST = -1;
  int iEngine = REFERENCE;
  int32_t nThreads = ENGINE_THREADS();
  std::vector<std::string> Operands;
  TAKE_COMMAND_LINE({"tolvaran_engines",
                     "[--engine=NAME] [--threads=N] [file ...]",
                     "tolvaran with a choice of search engine.\n",
                     {{"--engine", "NAME",
                       TAKE_CHOICE(iEngine, {{"reference", REFERENCE},
                                             {"best", BEST},
                                             {"portable", int{ENGINE_PORTABLE}},
                                             {"avx2", int{ENGINE_AVX2}},
                                             {"avx512", int{ENGINE_AVX512}}}),
                       "takes reference, best, portable, avx2 or avx512", "the search engine (default reference)"},
                      {"--threads", "N", TAKE_WHOLE(nThreads, 1, 1024), "needs a whole number from 1 to 1024",
                       "threads of a fast engine of a named kind (default: every core)"}},
                     "",
                     true},
                    argc, argv, Operands);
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
