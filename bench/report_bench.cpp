// report_bench: the cost of ktx-report's Monte Carlo (run by hand; it is no test).
// Simulates and scans the Poisson null of the demo's shape (windows of 200 events, 40
// period nodes) and states its cost: simulations x periods x window x 1,136
// event-passes, the time taken and the time per event-pass.
//
// Usage: report_bench [--simulations N] [--window W] [--periods P] [--threads T]
//        (defaults 1999 200 40, every core)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "command_line.h"
#include "engine.h"
#include "null_scan.h"
#include "simulate.h"

int main(int argc, char** argv) {
  int64_t N = 1999;
  int32_t W = 200, P = 40, nThreads = ENGINE_THREADS();
  std::vector<std::string> Operands;
  TAKE_COMMAND_LINE({"report_bench", "[OPTIONS]", "The cost of ktx-report's Poisson null.\n",
                     {{"--simulations", "N", TAKE_WHOLE(N, int64_t{1}, int64_t{100000000}), "needs a whole number from 1",
                       "simulated windows (default 1999)"},
                      {"--window", "W", TAKE_WHOLE(W, 2, 100000000), "needs a whole number from 2", "events a window (default 200)"},
                      {"--periods", "P", TAKE_WHOLE(P, 2, 1000000), "needs a whole number from 2", "period nodes (default 40)"},
                      {"--threads", "T", TAKE_WHOLE(nThreads, 1, 1024), "needs a whole number from 1 to 1024",
                       "threads (default: every core)"}}},
                    argc, argv, Operands);
  std::vector<float> Cells;
  Progress progress;
  START_PROGRESS(progress, "bench", N * P);
  const auto t0 = std::chrono::steady_clock::now();
  SIMULATE_POISSON_NULL(1, N, W, P, REPORT_ENGINE(nThreads), Cells, progress);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  END_PROGRESS(progress);
  const double passes = EVENT_PASSES(static_cast<double>(N), P, W);
  std::printf("Poisson null: %lld simulations x %d periods x %d events x 1136 = %.3g event-passes\n",
              static_cast<long long>(N), P, W, passes);
  std::printf("engine kind %s on %d threads: %.2f s, %.3f ns per event-pass\n", ENGINE_NAME(ENGINE_BEST()),
              nThreads, s, 1e9 * s / passes);
  return 0;
}
