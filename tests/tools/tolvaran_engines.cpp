// tolvaran with a choice of search engine, for the end-to-end equality tests: the same
// run as tolvaran's (RUN_TOLVARAN), with the scan's searches made by the engine named on the
// command line. Options are taken out before the remaining arguments serve, as in
// tolvaran, as file names for an empty answer.
//
//   tolvaran_engines --engine=reference|best|KIND [--threads=N] [file ...]
//   tolvaran_engines --kinds
// "best" is FAST_SEARCH_ENGINE(), the engine tolvaran itself scans with; KIND is a name of
// the kinds' table, and --kinds lists them, one a line. A kind this processor does not run
// ends with status 3 (the tests skip it); a name no kind has ends with status 2.
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "engine.h"
#include "engine_probe.h"
#include "program.h"

int main(int argc, char** argv) {
  SearchEngine engine = SEARCH_REFERENCE;
  EngineKind kind = ENGINE_BEST();
  bool bFast = false, bBest = false;
  int nThreads = ENGINE_THREADS();
  std::vector<char*> args = {argv[0]};
  for (int a = 1; a < argc; ++a) {
    const char* s = argv[a];
    if (std::strncmp(s, "--engine=", 9) == 0) {
      const char* name = s + 9;
      bFast = std::strcmp(name, "reference") != 0;
      bBest = std::strcmp(name, "best") == 0;
      if (!bFast || bBest) continue;
      kind = ENGINE_NAMED_OR_EXIT("tolvaran_engines", name);
      if (!ENGINE_SUPPORTED(kind)) return 3;  // not runnable here
    } else if (std::strcmp(s, "--kinds") == 0) {
      for (EngineKind k : ENGINE_KINDS()) std::printf("%s\n", ENGINE_NAME(k));
      return 0;
    } else if (std::strncmp(s, "--threads=", 10) == 0) {
      nThreads = std::atoi(s + 10);
    } else {
      args.push_back(argv[a]);
    }
  }
  if (bBest) {
    engine = FAST_SEARCH_ENGINE();
  } else if (bFast) {
    engine = FAST_SEARCH_ENGINE(kind, nThreads);
  }
  argc = static_cast<int>(args.size());
  argv = args.data();

  RUN_TOLVARAN(argc, argv, engine);
}
