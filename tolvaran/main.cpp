// tolvaran: moving-window period scanner, with the fast search engine.
#include "engine.h"
#include "program.h"
#include "ranks.h"

// On every core; in a shared run, on the cores its rank may run on.
int main(int argc, char** argv) { RUN_TOLVARAN(argc, argv, FAST_SEARCH_ENGINE(ENGINE_BEST(), RANK_CORES())); }
