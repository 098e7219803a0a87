// report_bench: the cost of ktx-report's Monte Carlo (run by hand; it is no test).
// Simulates and scans the Poisson null of the demo's shape (windows of 200 events, 40
// period nodes) and states its cost: simulations x periods x window x 1,136
// event-passes, the time taken and the time per event-pass.
//
// Usage: report_bench [N [W [P [THREADS]]]]   (defaults 1999 200 40, every core)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine.h"
#include "null_scan.h"
#include "simulate.h"

int main(int argc, char** argv) {
  const int64_t N = argc > 1 ? std::atoll(argv[1]) : 1999;
  const int32_t W = argc > 2 ? std::atoi(argv[2]) : 200;
  const int32_t P = argc > 3 ? std::atoi(argv[3]) : 40;
  const int nThreads = argc > 4 ? std::atoi(argv[4]) : ENGINE_THREADS();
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
