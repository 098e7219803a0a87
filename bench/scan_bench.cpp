// The scan, plain and fast, on generated catalogues in one process: time per event-pass
// (one event of one FUNCTI evaluation) for each, the speedup, and whether the results are
// the same floats.
//
//   scan_bench [nMoments iTwindow iTshift nPeriods] [--threads=N] [--no-reference]
//              [--kind=portable|avx2|avx512] [--repeat=R] [--tables=auto|always|never]
//   scan_bench --table [--threads=N] [--repeat=R]
// With --repeat each timing of the fast scan is the shortest of R runs.
//
// The default is a 3,000-event catalogue with a window of 1,000 events, a shift of 100
// and 40 periods (21 windows, 840 searches); the plain scan of it takes some seconds.
//
// --table runs one workload per window size, from 20 to 100,000 events, and prints a row
// each: plain (one thread) and fast (the best kind on N threads) side by side, the
// speedup, the same in processor time (all threads' time, which another process on a
// shared core does not inflate the way it does the wall time; their ratio is the speedup
// per core), the fast scan's peak memory beyond what the process held before it (the
// event times and the results among it), and whether the floats are the same. The plain scan of
// a row is timed over its first windows only (at least one, and enough for 3e8
// event-passes); its time per event-pass is the same for every window of a row, and its
// floats are compared over those windows.
#include <sys/resource.h>

#include <chrono>
#include <algorithm>
#include <fstream>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "command_line.h"
#include "engine.h"
#include "engine_probe.h"
#include "search.h"

namespace {

// A Poisson stream with a weak periodic component, as a real catalogue might hold.
std::vector<float> CATALOGUE(int32_t n) {
  std::mt19937_64 rng(12345);
  std::exponential_distribution<double> gap(2.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<float> t;
  double now = 1000.0;
  while (static_cast<int32_t>(t.size()) < n) {
    now += gap(rng);
    if (unit(rng) * 2.0 > 1.0 + 0.2 * std::cos(6.283185307179586 * now / 37.0)) continue;
    t.push_back(static_cast<float>(now));
  }
  return t;
}

// Processor time of the whole process (every thread), user and system.
double CPU_SECONDS() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double SECONDS_SINCE(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A line of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 where it cannot be read.
long STATUS_KB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t nKey = std::strlen(key);
  while (std::getline(status, line)) {
    if (line.compare(0, nKey, key) == 0 && line.size() > nKey && line[nKey] == ':') {
      return std::atol(line.c_str() + nKey + 1);
    }
  }
  return -1;
}

// Starts the peak resident size afresh from the present one; false where the system does
// not allow it (the peak is then the process's whole-life peak, getrusage's).
bool RESET_PEAK() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return static_cast<bool>(clear);
}

long PEAK_KB() {
  const long hwm = STATUS_KB("VmHWM");
  if (hwm >= 0) return hwm;
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Workload {
  int32_t nMoments, iTwindow, iTshift, nPeriods;
};

// One row of the table: see the header.
void TABLE_ROW(const Workload& w, int nThreads, int nRepeat) {
  const std::vector<float> EventTimes = CATALOGUE(w.nMoments);
  const ScanLayout layout = MAKE_SCAN_LAYOUT(w.nMoments, w.nPeriods, w.iTwindow, w.iTshift);
  const size_t nValues = static_cast<size_t>(SEARCH_COUNT(layout));
  std::vector<float> Fast(nValues);
  EngineCounts counts;
  double tFast = 0.0, tFastCpu = 0.0;
  long nBeforeKB = 0, nPeakKB = 0;
  bool bPeakReset = true;
  for (int r = 0; r < nRepeat; ++r) {
    bPeakReset = RESET_PEAK() && bPeakReset;
    nBeforeKB = STATUS_KB("VmRSS");
    EngineCounts c;
    const double cpu0 = CPU_SECONDS();
    const auto start = std::chrono::steady_clock::now();
    SEARCH_FAST_COUNTED(layout, EventTimes.data(), Fast.data(), nullptr, ENGINE_BEST(), nThreads, &c);
    const double t = SECONDS_SINCE(start);
    const double tCpu = CPU_SECONDS() - cpu0;
    nPeakKB = std::max(nPeakKB, PEAK_KB() - nBeforeKB);
    if (r == 0 || t < tFast) tFast = t;
    if (r == 0 || tCpu < tFastCpu) tFastCpu = tCpu;
    counts = c;
  }
  const double eventPasses = static_cast<double>(counts.nEvaluations) * w.iTwindow;

  // The plain scan over the first windows: a layout of fewer windows over the same times.
  const int32_t nPlainWindows = static_cast<int32_t>(std::min<double>(
      layout.nWindows, std::max(1.0, std::ceil(layout.nWindows * 3e8 / eventPasses))));
  const ScanLayout plainLayout =
      MAKE_SCAN_LAYOUT(WINDOW_END(layout, nPlainWindows), w.nPeriods, w.iTwindow, w.iTshift);
  const size_t nPlainValues = static_cast<size_t>(SEARCH_COUNT(plainLayout));
  std::vector<float> Plain(nPlainValues);
  const double cpu0 = CPU_SECONDS();
  const auto start = std::chrono::steady_clock::now();
  SEARCH_REFERENCE(plainLayout, EventTimes.data(), Plain.data(), nullptr);
  const double tPlain = SECONDS_SINCE(start);
  const double tPlainCpu = CPU_SECONDS() - cpu0;
  // The plain scan's evaluations are the fast scan's, search for search.
  const double plainPasses = eventPasses * static_cast<double>(nPlainValues) / static_cast<double>(nValues);
  const bool bSame = std::memcmp(Plain.data(), Fast.data(), nPlainValues * sizeof(float)) == 0;

  const double nsPlain = 1e9 * tPlain / plainPasses, nsFast = 1e9 * tFast / eventPasses;
  const double cpuPlain = 1e9 * tPlainCpu / plainPasses, cpuFast = 1e9 * tFastCpu / eventPasses;
  std::printf("| %7d | %9d events, shift %6d, %2d periods | %6.2f ns%s | %6.3f ns | **%5.1fx** | %6.2f ns | %6.3f ns | "
              "%5.1fx | %6.1f MB%s | %s |\n",
              w.iTwindow, w.nMoments, w.iTshift, w.nPeriods, nsPlain, nPlainWindows < layout.nWindows ? "*" : " ",
              nsFast, nsPlain / nsFast, cpuPlain, cpuFast, cpuPlain / cpuFast, nPeakKB / 1024.0,
              bPeakReset ? "" : "+", bSame ? "same" : "DIFFERENT");
  std::fflush(stdout);
}

int TABLE(int nThreads, int nRepeat) {
  const Workload workloads[] = {{20000, 20, 10, 20},      {5000, 100, 20, 30},      {6000, 300, 50, 30},
                                {3000, 1000, 100, 40},    {30000, 10000, 5000, 30}, {1000000, 100000, 100000, 10}};
  std::printf("plain: SEARCH_REFERENCE, 1 thread; fast: %s, %d thread%s, best of %d; ns per event-pass\n",
              ENGINE_NAME(ENGINE_BEST()), nThreads, nThreads == 1 ? "" : "s", nRepeat);
  std::printf("| window | workload | plain | fast | speedup | plain, processor | fast, processor | per core | "
              "fast's peak memory | floats |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  for (const Workload& w : workloads) TABLE_ROW(w, nThreads, nRepeat);
  std::printf("* plain timed over the first windows only; + peak over the process's life\n");
  std::printf("processor: processor time of all threads per event-pass; per core: their ratio\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t shape[4] = {3000, 1000, 100, 40};
  int32_t nThreadsAll = ENGINE_THREADS();
  bool bNoReference = false;
  int kOnly = -1;
  int32_t nRepeat = 1;
  EngineTables tables = TABLES_AUTO;
  bool bTable = false;
  std::vector<std::string> Operands;
  TAKE_COMMAND_LINE(
      {"scan_bench",
       "[nMoments iTwindow iTshift nPeriods] [OPTIONS]",
       "The plain and the fast scan side by side on a generated catalogue.\n",
       {{"--threads", "N", TAKE_WHOLE(nThreadsAll, 1, 1024), "needs a whole number from 1 to 1024",
         "threads of the fast scan (default: every core)"},
        {"--kind", "KIND",
         TAKE_ENGINE_KIND(kOnly), ENGINE_KIND_FAULT(), "only this kind of the fast engine"},
        {"--repeat", "R", TAKE_WHOLE(nRepeat, 1, 1000), "needs a whole number from 1 to 1000",
         "each timing is the shortest of R runs (default 1)"},
        {"--tables", "WHEN",
         TAKE_CHOICE(tables, {{"auto", TABLES_AUTO}, {"always", TABLES_ALWAYS}, {"never", TABLES_NEVER}}),
         "takes auto, always or never", "the fast engine's lane tables (default auto)"},
        {"--table", nullptr, TAKE_FLAG(bTable), "", "one workload per window size, a row each"},
        {"--no-reference", nullptr, TAKE_FLAG(bNoReference), "", "leave the plain scan out"}},
       "",
       true},
      argc, argv, Operands);
  const bool bReference = !bNoReference;
  if (Operands.size() > 4) {
    std::fprintf(stderr, "scan_bench: at most four numbers: nMoments iTwindow iTshift nPeriods\n");
    return 2;
  }
  for (size_t i = 0; i < Operands.size(); ++i) {
    int64_t v = 0;
    if (!PARSE_WHOLE_TEXT(Operands[i], v) || v < 0 || v > INT32_MAX) {
      std::fprintf(stderr, "scan_bench: \"%s\" is no whole number\n", Operands[i].c_str());
      return 2;
    }
    shape[i] = static_cast<int32_t>(v);
  }
  if (bTable) return TABLE(nThreadsAll, nRepeat);
  const int32_t nMoments = shape[0], iTwindow = shape[1], iTshift = shape[2], nPeriods = shape[3];
  if (iTwindow < 2 || iTwindow > nMoments || iTshift < 1 || nPeriods < 2) {
    std::fprintf(stderr, "scan_bench: need nMoments >= iTwindow >= 2, iTshift >= 1, nPeriods >= 2\n");
    return 2;
  }
  const std::vector<float> EventTimes = CATALOGUE(nMoments);
  const ScanLayout layout = MAKE_SCAN_LAYOUT(nMoments, nPeriods, iTwindow, iTshift);
  const size_t nValues = static_cast<size_t>(SEARCH_COUNT(layout));

  std::printf("catalogue %d events, window %d, shift %d, %d periods: %d windows, %zu searches\n", nMoments,
              iTwindow, iTshift, nPeriods, layout.nWindows, nValues);
  std::printf("hardware threads %d, best kind %s\n", ENGINE_THREADS(), ENGINE_NAME(ENGINE_BEST()));

  // The fast scan first: its counts give the number of event-passes, the same for all.
  std::vector<float> First(nValues);
  EngineCounts counts;
  SEARCH_FAST_COUNTED(layout, EventTimes.data(), First.data(), nullptr, ENGINE_BEST(), nThreadsAll, &counts);
  const double eventPasses = static_cast<double>(counts.nEvaluations) * iTwindow;
  std::printf("%lld FUNCTI evaluations, %.4g event-passes; %lld terms recomputed (1 in %.3g); %lld heads plain\n",
              static_cast<long long>(counts.nEvaluations), eventPasses, static_cast<long long>(counts.nRecomputed),
              counts.nRecomputed ? eventPasses / counts.nRecomputed : 0.0, static_cast<long long>(counts.nPlainHeads));

  double tReference = 0.0;
  std::vector<float> Reference(nValues);
  if (bReference) {
    for (int r = 0; r < nRepeat; ++r) {
      const auto start = std::chrono::steady_clock::now();
      SEARCH_REFERENCE(layout, EventTimes.data(), Reference.data(), nullptr);
      const double t = SECONDS_SINCE(start);
      tReference = r == 0 ? t : std::min(tReference, t);
    }
    std::printf("%-22s %9.3f s  %7.3f ns per event-pass\n", "reference, 1 thread", tReference,
                1e9 * tReference / eventPasses);
  }
  for (EngineKind k : ENGINE_KINDS()) {
    if (!ENGINE_SUPPORTED(k) || (kOnly >= 0 && k != kOnly)) continue;
    for (int nThreads : {1, nThreadsAll}) {
      if (k == ENGINE_PORTABLE && !bReference) continue;
      std::vector<float> Got(nValues);
      double t = 0.0, tCpu = 0.0;
      for (int r = 0; r < nRepeat; ++r) {
        const double cpu0 = CPU_SECONDS();
        const auto start = std::chrono::steady_clock::now();
        SEARCH_FAST_COUNTED(layout, EventTimes.data(), Got.data(), nullptr, k, nThreads, nullptr, tables);
        const double tr = SECONDS_SINCE(start);
        const double cr = CPU_SECONDS() - cpu0;
        t = r == 0 ? tr : std::min(t, tr);
        tCpu = r == 0 ? cr : std::min(tCpu, cr);
      }
      const bool bSame = std::memcmp(Got.data(), (bReference ? Reference : First).data(), nValues * sizeof(float)) == 0;
      const std::string name = std::string(ENGINE_NAME(k)) + ", " + std::to_string(nThreads) + " thread" +
                               (nThreads == 1 ? "" : "s");
      std::printf("%-22s %9.3f s  %7.3f ns per event-pass (processor time %.3f ns)", name.c_str(), t,
                  1e9 * t / eventPasses, 1e9 * tCpu / eventPasses);
      if (bReference) std::printf("  speedup %6.2f", tReference / t);
      std::printf("  %s\n", bSame ? (bReference ? "same floats as the reference" : "same floats") : "DIFFERENT FLOATS");
      if (nThreadsAll == 1) break;
    }
  }
  return 0;
}
