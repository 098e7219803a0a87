// report_bench: the cost of ktx-report's Monte Carlo (run by hand; it is no test).
// Simulates and scans the Poisson null of the demo's shape (windows of 200 events, 40
// period nodes) on the bit-exact engine and on the moment engine, side by side, and
// states their cost (simulations x periods x window x 1,136 event-passes, the time
// taken, wall and processor time) and how far their increments lie apart.
//
// Usage: report_bench [--simulations N] [--window W] [--periods P] [--threads T] [--moment-only]
//        (defaults 1999 200 40, every core)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "command_line.h"
#include "engine.h"
#include "moment_engine.h"
#include "null_scan.h"
#include "simulate.h"

int main(int argc, char** argv) {
  int64_t N = 1999;
  int32_t W = 200, P = 40, nThreads = ENGINE_THREADS();
  bool bMomentOnly = false;
  std::vector<std::string> Operands;
  TAKE_COMMAND_LINE({"report_bench", "[OPTIONS]", "The cost of ktx-report's Poisson null.\n",
                     {{"--simulations", "N", TAKE_WHOLE(N, int64_t{1}, int64_t{100000000}), "needs a whole number from 1",
                       "simulated windows (default 1999)"},
                      {"--window", "W", TAKE_WHOLE(W, 2, 100000000), "needs a whole number from 2", "events a window (default 200)"},
                      {"--periods", "P", TAKE_WHOLE(P, 2, 1000000), "needs a whole number from 2", "period nodes (default 40)"},
                      {"--threads", "T", TAKE_WHOLE(nThreads, 1, 1024), "needs a whole number from 1 to 1024",
                       "threads (default: every core)"},
                      {"--moment-only", nullptr, TAKE_FLAG(bMomentOnly), "", "time the moment engine alone"}}},
                    argc, argv, Operands);
  // The same simulations on both engines: the moment engine ktx-report takes by
  // default and the bit-exact engine of --exact.
  std::vector<float> Exact, Moments;
  double seconds[2] = {0.0, 0.0}, processor[2] = {0.0, 0.0};
  for (int e = bMomentOnly ? 1 : 0; e < 2; ++e) {
    Progress progress;
    START_PROGRESS(progress, e == 0 ? "exact engine" : "moment engine", N * P);
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    SIMULATE_POISSON_NULL(1, N, W, P, e == 0 ? REPORT_ENGINE(nThreads) : MOMENT_SEARCH_ENGINE(nThreads),
                          e == 0 ? Exact : Moments, progress);
    seconds[e] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    processor[e] = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    END_PROGRESS(progress);
  }
  const double passes = EVENT_PASSES(static_cast<double>(N), P, W);
  std::printf("Poisson null: %lld simulations x %d periods x %d events x 1136 = %.3g event-passes, %d threads\n",
              static_cast<long long>(N), P, W, passes, nThreads);
  // Wall time, and processor time of all threads: another process on a shared core
  // stretches the first, not the second.
  if (bMomentOnly) {
    std::printf("moment engine (kind %s): %8.2f s, processor %8.2f s\n", ENGINE_NAME(ENGINE_BEST()), seconds[1],
                processor[1]);
    return 0;
  }
  std::printf("exact engine (kind %s): %8.2f s, %.3f ns per event-pass; processor %8.2f s\n",
              ENGINE_NAME(ENGINE_BEST()), seconds[0], 1e9 * seconds[0] / passes, processor[0]);
  std::printf("moment engine:          %8.2f s, %.2fx the exact engine; processor %8.2f s, %.2fx\n", seconds[1],
              seconds[0] / seconds[1], processor[1], processor[0] / processor[1]);
  // Agreement: the largest difference of an increment, absolute and relative to
  // max(1, |exact|), how many increments are the same float or within 1e-5, and the
  // quantiles of the relative difference.
  double worst = 0.0, worstRel = 0.0;
  int64_t nSame = 0, nClose = 0;
  const size_t nCells = Exact.size();
  std::vector<double> Rel(nCells);
  for (size_t i = 0; i < nCells; ++i) {
    const double d = std::fabs(static_cast<double>(Moments[i]) - static_cast<double>(Exact[i]));
    worst = std::max(worst, d);
    Rel[i] = d / std::max(1.0, std::fabs(static_cast<double>(Exact[i])));
    worstRel = std::max(worstRel, Rel[i]);
    nSame += Moments[i] == Exact[i];
    nClose += d <= 1e-5 * std::max(1.0, std::fabs(static_cast<double>(Exact[i])));
  }
  std::printf("increments: largest difference %.3g (%.3g of max(1, |exact|)); %.2f %% the same float, %.3f %% within "
              "1e-5 of max(1, |exact|)\n",
              worst, worstRel, 100.0 * static_cast<double>(nSame) / static_cast<double>(nCells),
              100.0 * static_cast<double>(nClose) / static_cast<double>(nCells));
  std::sort(Rel.begin(), Rel.end());
  std::printf("difference / max(1, |exact|), quantiles:");
  for (const double q : {0.5, 0.9, 0.99, 0.999, 0.9999}) {
    std::printf(" %g: %.3g", q, Rel[std::min(nCells - 1, static_cast<size_t>(q * static_cast<double>(nCells)))]);
  }
  std::printf("; beyond 4e-6: %lld, beyond 1e-4: %lld\n",
              static_cast<long long>(Rel.end() - std::upper_bound(Rel.begin(), Rel.end(), 4e-6)),
              static_cast<long long>(Rel.end() - std::upper_bound(Rel.begin(), Rel.end(), 1e-4)));
  return 0;
}
