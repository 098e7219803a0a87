// report_calibration: checks by hand (it is no test: a few minutes of CPU) that
// ktx-report's Poisson null is calibrated for the method.
//
//  1. The null table of ktx-report (N simulated windows of W events, P period nodes).
//  2. Fresh pure-Poisson catalogues (exponential intervals, rate 1), scanned as tolvaran
//     scans them, with windows that do not overlap (shift = W): the share of windows whose
//     largest cell reaches the window level of alpha 0.05 and 0.01 (targets 5 +- 1.5 % and
//     1 +- 0.6 %), and a Kolmogorov-Smirnov test that p_cell is uniform, on one period
//     node drawn at random per window (cells of one window are correlated).
//  3. A catalogue with a planted period (rate modulated by a cosine, by thinning): the
//     share of windows whose planted ridge (the largest cell within one row of the
//     planted period) reaches the 1 % window level.
//
// Usage: report_calibration [--simulations N] [--fresh WINDOWS] [--window W] [--periods P]
//        (defaults 1999 3000 200 40)
//
// The clustered null (--null clustered) on given catalogues, e.g. from gen_events:
//   report_calibration --clustered [--magnitudes] [--planted-period T] [--no-poisson-null] [--simulations N]
//                      [--window W] [--periods P] [--seed S] FILE...
// For each file: the self-exciting fit, then its windows of W events that do not
// overlap, each judged by its largest conditional gain against N simulated windows of the
// fit: the share of windows at fap_window <= 0.05 and <= 0.01, with binomial standard
// errors, over all files, and the Poisson null's on the same windows (unless
// --no-poisson-null). With
// --planted-period T (in the file's time unit): the share of windows with a cell within
// 0.15 in log10 of T at fap_window <= 0.01.
//
// The intervals null (--null intervals) on given catalogues:
//   report_calibration --intervals [--simulations N] [--window W] [--periods P] [--seed S] FILE...
// Each window of W events that do not overlap judged against N surrogates of its own, the
// Poisson null beside it, and the share of cells at p_cell <= 0.01 by period node.
//
// In both, file k (from 0) draws its null tables from seed S + k (default 1).
// tests/tools/null_calibration.sh makes the catalogues and runs them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fstream>
#include <sstream>
#include <string>

#include "clustered_null.h"
#include "command_line.h"
#include "layout.h"
#include "null_scan.h"
#include "random.h"
#include "scan.h"
#include "null_refinement.h"
#include "simulate.h"
#include "statistics.h"

namespace {

double SECONDS_SINCE(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A catalogue of nEvents times of a Poisson process of rate 1, modulated by
// 1 + depth cos(2 pi t / period) (depth 0: homogeneous), drawn by thinning.
std::vector<float> MAKE_CATALOGUE(uint64_t iSeed, int32_t nEvents, double depth, double period) {
  RandomState r;
  SEED_WINDOW_STREAM(r, iSeed, 0x43A7ULL);
  std::vector<float> Times;
  double t = 0.0;
  while (static_cast<int32_t>(Times.size()) < nEvents) {
    t += -std::log(1.0 - UNIFORM(r)) / (1.0 + depth);
    const double keep = (1.0 + depth * std::cos(2.0 * M_PI * t / period)) / (1.0 + depth);
    if (UNIFORM(r) < keep) Times.push_back(static_cast<float>(t));
  }
  return Times;
}

// tolvaran's scan of a catalogue: the same layout, stage and engine.
std::vector<float> SCAN_CATALOGUE(const std::vector<float>& Times, int32_t W, int32_t P, int32_t iShift,
                                  const SearchEngine& engine, ScanLayout& layout) {
  layout = MAKE_SCAN_LAYOUT(static_cast<int32_t>(Times.size()), P, W, iShift);
  ScanResults results;
  ALLOCATE_SCAN_STORAGE(layout, results);
  SCAN_WINDOWS(engine, layout, Times, results, ScanProgress());
  return results.DeltaLogLik;
}

// The Kolmogorov distribution's upper tail, P(sqrt(n) D > x).
double KOLMOGOROV_TAIL(double x) {
  double s = 0.0;
  for (int k = 1; k <= 100; ++k) s += 2.0 * ((k % 2) ? 1.0 : -1.0) * std::exp(-2.0 * k * k * x * x);
  return std::min(1.0, std::max(0.0, s));
}

double BINOMIAL_SE(double share, int64_t n) { return n > 0 ? std::sqrt(share * (1.0 - share) / n) : 0.0; }

// A catalogue file: the first number of each line a time (kept as the float tolvaran
// reads), with bMagnitudes the second its magnitude.
void READ_CATALOGUE(const std::string& File, bool bMagnitudes, std::vector<double>& Times, std::vector<double>& Mags) {
  std::ifstream in(File);
  Times.clear();
  Mags.clear();
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    double t = 0.0, m = 0.0;
    if (!(s >> t)) continue;
    Times.push_back(static_cast<float>(t));
    if (bMagnitudes && s >> m) Mags.push_back(m);
  }
}

// Counts of windows (or cells) reaching a probability, summed over the files.
struct Tally {
  int64_t n = 0, n05 = 0, n01 = 0;
};

void COUNT(Tally& t, double p) {
  ++t.n;
  t.n05 += p <= 0.05;
  t.n01 += p <= 0.01;
}

void PRINT_TALLY(const char* What, const Tally& t) {
  const double f05 = t.n ? static_cast<double>(t.n05) / t.n : 0.0;
  const double f01 = t.n ? static_cast<double>(t.n01) / t.n : 0.0;
  std::printf("%s: fap_window <= 0.05 in %.2f %% +- %.2f, <= 0.01 in %.2f %% +- %.2f (%lld windows)\n", What,
              100.0 * f05, 100.0 * BINOMIAL_SE(f05, t.n), 100.0 * f01, 100.0 * BINOMIAL_SE(f01, t.n),
              static_cast<long long>(t.n));
}

// The catalogue's windows of W events that do not overlap, scanned as tolvaran scans
// them; D is laid out by scanned's result slots.
std::vector<float> SCAN_WINDOWS_OF(const std::vector<double>& Times, int32_t W, int32_t P, ScanLayout& scanned) {
  const int64_t nUsed = static_cast<int64_t>(Times.size()) / W * W;
  const std::vector<float> Floats(Times.begin(), Times.begin() + nUsed);
  return SCAN_CATALOGUE(Floats, W, P, W, REPORT_ENGINE(0), scanned);
}

float WINDOW_MAX(const std::vector<float>& D, const ScanLayout& scanned, int64_t m) {
  float Max = -INFINITY;
  for (int64_t p = 1; p <= scanned.nPeriods; ++p) Max = std::max(Max, D[RESULT_SLOT(scanned, m, p)]);
  return Max;
}

// The Poisson null (N simulated windows from iSeed) on the scanned windows, as ktx-report
// makes it for their grid: on the simulations' default engine, the cells that decide a
// comparison with the grid's values searched again on the exact engine. Each window's
// fap_window counted into t.
void POISSON_NULL_ON(const std::vector<float>& D, const ScanLayout& scanned, int64_t N, uint64_t iSeed, Tally& t) {
  std::vector<float> Cells;
  Progress quiet;
  const int32_t P = static_cast<int32_t>(scanned.nPeriods);
  SIMULATE_POISSON_NULL(iSeed, N, scanned.iTwindow, P, SIMULATION_ENGINE(0, false), Cells, quiet);
  REFINE_NULL_CELLS(POISSON_NULL_WINDOW(iSeed, scanned.iTwindow), N, scanned.iTwindow, P, D.data(), D.size(), 0, Cells,
                    quiet);
  NullTable table;
  MAKE_NULL_TABLE(Cells, N, static_cast<int32_t>(scanned.nPeriods), table);
  for (int64_t m = 1; m <= scanned.nWindows; ++m) {
    Probability prob;
    PROBABILITY_OF_REACHING(table.MaximaSorted, WINDOW_MAX(D, scanned, m), prob);
    COUNT(t, prob.p);
  }
}

// File k (from 0) draws its null tables from seed iSeed + k: tables of their own, so that
// their Monte Carlo errors average out over the files instead of being shared by every
// window of the run (one table's error in a 5 % level is sqrt(0.05 0.95 / N) itself,
// 0.7 % at N = 999, beyond the binomial error of a few thousand windows).
int CLUSTERED_CALIBRATION(int64_t N, int32_t W, int32_t P, uint64_t iSeed, bool bMagnitudes, double Planted,
                          bool bPoisson, const std::vector<std::string>& Files) {
  Tally clustered, poisson, fitted;
  int64_t nFound = 0, nFits = 0, nShown = 0;
  double SumN = 0.0, SumN2 = 0.0, SumZ = 0.0;
  const auto t0 = std::chrono::steady_clock::now();
  for (size_t k = 0; k < Files.size(); ++k) {
    const std::string& File = Files[k];
    const uint64_t iFileSeed = iSeed + k;
    std::vector<double> Times, Mags;
    READ_CATALOGUE(File, bMagnitudes, Times, Mags);
    SelfExcitingModel model;
    std::string reason;
    if (!FIT_CLUSTERED_MODEL(Times, Mags, model, reason)) {
      std::printf("%s: %s\n", File.c_str(), reason.c_str());
      continue;
    }
    const ScanLayout layout = MAKE_SCAN_LAYOUT(static_cast<int32_t>(Times.size()), P, W, W);
    std::vector<double> Periods(static_cast<size_t>(P));
    for (int32_t p = 1; p <= P; ++p) Periods[p - 1] = NODE_PERIOD(layout, p);
    // The null as ktx-report judges by it, and (where they differ) the fit as it stands.
    const SelfExcitingModel judged = NULL_MODEL_OF(model);
    std::vector<float> Z, Cells;
    OBSERVED_CONDITIONAL_GAINS(judged, Times, Mags, layout.nWindows, W, W, Periods, Z);
    Progress progress;
    START_PROGRESS(progress, "clustered null", N * P);
    if (!SIMULATE_CLUSTERED_NULL(judged, Mags, iFileSeed, N, W, Periods, 0, Cells, progress, reason)) {
      std::printf("%s: %s\n", File.c_str(), reason.c_str());
      continue;
    }
    END_PROGRESS(progress);
    NullTable table;
    MAKE_NULL_TABLE(Cells, N, P, table, true);
    Tally here, herePoisson, hereFitted;
    if (TRIGGERING_SHOWN(model)) {
      hereFitted.n = -1;  // the same as the null's: filled in below
    } else {
      std::vector<float> Zf, CellsF;
      OBSERVED_CONDITIONAL_GAINS(model, Times, Mags, layout.nWindows, W, W, Periods, Zf);
      if (SIMULATE_CLUSTERED_NULL(model, Mags, iFileSeed, N, W, Periods, 0, CellsF, progress, reason)) {
        NullTable fitted;
        MAKE_NULL_TABLE(CellsF, N, P, fitted, true);
        for (int32_t m = 0; m < layout.nWindows; ++m) {
          float Max = -INFINITY;
          for (int32_t p = 0; p < P; ++p) Max = std::max(Max, Zf[static_cast<size_t>(p) * layout.nWindows + m]);
          Probability prob;
          PROBABILITY_OF_REACHING(fitted.MaximaSorted, Max, prob);
          COUNT(hereFitted, prob.p);
        }
      }
    }
    int64_t hFound = 0;
    if (bPoisson) {
      ScanLayout scanned;
      const std::vector<float> D = SCAN_WINDOWS_OF(Times, W, P, scanned);
      POISSON_NULL_ON(D, scanned, N, iFileSeed, herePoisson);
    }
    for (int32_t m = 0; m < layout.nWindows; ++m) {
      float Max = -INFINITY;
      bool bFound = false;
      const double Length = Times[static_cast<size_t>(m) * W + W - 1] - Times[static_cast<size_t>(m) * W];
      for (int32_t p = 0; p < P; ++p) {
        const float v = Z[static_cast<size_t>(p) * layout.nWindows + m];
        Max = std::max(Max, v);
        Probability prob;
        PROBABILITY_OF_REACHING(table.MaximaSorted, v, prob);
        const double Real = Periods[p] * Length / W;
        if (Planted > 0.0 && std::fabs(std::log10(Real / Planted)) <= 0.15 && prob.p <= 0.01) bFound = true;
      }
      Probability prob;
      PROBABILITY_OF_REACHING(table.MaximaSorted, Max, prob);
      COUNT(here, prob.p);
      hFound += bFound;
    }
    std::printf("%s: %d windows, mu %.4f +- %.4f, n %.3f +- %.3f%s; fap <= 0.05: %lld, <= 0.01: %lld",
                File.c_str(), layout.nWindows, model.Mu / model.TimeUnit, model.MuSE / model.TimeUnit, model.Branching,
                model.BranchingSE,
                bMagnitudes ? (", alpha " + std::to_string(model.Alpha) + " +- " + std::to_string(model.AlphaSE)).c_str()
                            : "",
                static_cast<long long>(here.n05), static_cast<long long>(here.n01));
    if (Planted > 0.0) std::printf(", period found: %lld", static_cast<long long>(hFound));
    if (bPoisson) {
      std::printf("; Poisson null: %lld, %lld", static_cast<long long>(herePoisson.n05),
                  static_cast<long long>(herePoisson.n01));
    }
    if (hereFitted.n < 0) hereFitted = here;
    else std::printf("; no triggering shown, the fit as it stands: %lld, %lld", static_cast<long long>(hereFitted.n05),
                     static_cast<long long>(hereFitted.n01));
    std::printf("\n");
    std::fflush(stdout);
    clustered.n += here.n, clustered.n05 += here.n05, clustered.n01 += here.n01;
    poisson.n += herePoisson.n, poisson.n05 += herePoisson.n05, poisson.n01 += herePoisson.n01;
    fitted.n += hereFitted.n, fitted.n05 += hereFitted.n05, fitted.n01 += hereFitted.n01;
    nShown += TRIGGERING_SHOWN(model);
    nFound += hFound;
    ++nFits;
    SumN += model.Branching;
    SumN2 += model.Branching * model.Branching;
    SumZ += model.BranchingSE > 0.0 ? model.Branching / model.BranchingSE : 0.0;
  }
  std::printf("all (%.1f s):\n", SECONDS_SINCE(t0));
  PRINT_TALLY("  clustered null", clustered);
  PRINT_TALLY("  the same, simulated from the fit as it stands", fitted);
  if (bPoisson) PRINT_TALLY("  Poisson null on the same windows", poisson);
  if (nFits > 0) {
    std::printf("  fits that show triggering (n above two standard errors): %lld of %lld\n",
                static_cast<long long>(nShown), static_cast<long long>(nFits));
    const double Mean = SumN / nFits;
    std::printf("  fitted branching ratio over %lld catalogues: mean %.3f, sd %.3f, mean n / se %.2f\n",
                static_cast<long long>(nFits), Mean, std::sqrt(std::max(0.0, SumN2 / nFits - Mean * Mean)),
                SumZ / nFits);
  }
  if (Planted > 0.0) {
    const double ff = clustered.n ? static_cast<double>(nFound) / clustered.n : 0.0;
    std::printf("planted period %g found at fap_window <= 0.01 in %.1f %% +- %.1f of the windows\n", Planted,
                100.0 * ff, 100.0 * BINOMIAL_SE(ff, clustered.n));
  }
  return 0;
}

// The intervals null on given catalogues: each window of W events that do not overlap
// judged against N surrogates of its own (its intervals shuffled), as ktx-report's
// --null intervals judges it, with the Poisson null beside it. p_cell is read both per
// node (each cell against its own node's N surrogate cells, as ktx-report reads it) and
// pooled over the nodes, and the share of cells at p_cell <= 0.01 printed per group of
// nodes: under a null that holds it is 1 % at every node.
int INTERVALS_CALIBRATION(int64_t N, int32_t W, int32_t P, uint64_t iSeed, const std::vector<std::string>& Files) {
  Tally intervals, poisson;
  // Cells at p_cell <= 0.01, per node, judged per node and pooled.
  std::vector<int64_t> PerNode01(static_cast<size_t>(P), 0), Pooled01(static_cast<size_t>(P), 0);
  const SearchEngine engine = SIMULATION_ENGINE(0, false);
  const auto t0 = std::chrono::steady_clock::now();
  ScanLayout scanned;
  for (size_t k = 0; k < Files.size(); ++k) {
    std::vector<double> Times, Mags;
    READ_CATALOGUE(Files[k], false, Times, Mags);
    if (static_cast<int64_t>(Times.size()) < W) {
      std::printf("%s: fewer than %d events\n", Files[k].c_str(), W);
      continue;
    }
    const std::vector<float> D = SCAN_WINDOWS_OF(Times, W, P, scanned);
    Tally hereP, here;
    POISSON_NULL_ON(D, scanned, N, iSeed + k, hereP);
    Progress progress;
    START_PROGRESS(progress, "intervals null", N * P * scanned.nWindows);
    for (int64_t m = 1; m <= scanned.nWindows; ++m) {
      const std::vector<float> Window(Times.begin() + (m - 1) * W, Times.begin() + m * W);
      std::vector<float> Cells;
      SIMULATE_INTERVALS_NULL(iSeed + k, m - 1, N, Window.data(), W, P, engine, Cells, progress);
      // As ktx-report: the cells that decide a comparison with the window's own cells,
      // searched again on the exact engine.
      std::vector<float> Column(static_cast<size_t>(P));
      for (int64_t p = 1; p <= P; ++p) Column[static_cast<size_t>(p - 1)] = D[RESULT_SLOT(scanned, m, p)];
      Progress quiet;
      REFINE_NULL_CELLS(INTERVALS_NULL_WINDOW(iSeed + k, m - 1, N, Window.data(), W), N, W, P, Column.data(),
                        Column.size(), 0, Cells, quiet);
      NullTable table;
      MAKE_NULL_TABLE(Cells, N, P, table, true);
      Probability prob;
      PROBABILITY_OF_REACHING(table.MaximaSorted, WINDOW_MAX(D, scanned, m), prob);
      COUNT(here, prob.p);
      for (int64_t p = 1; p <= P; ++p) {
        const float v = D[RESULT_SLOT(scanned, m, p)];
        Probability node, pooled;
        PROBABILITY_OF_REACHING(table.NodeCellsSorted[p - 1], v, node);
        PROBABILITY_OF_REACHING(table.CellsSorted, v, pooled);
        PerNode01[p - 1] += node.p <= 0.01;
        Pooled01[p - 1] += pooled.p <= 0.01;
      }
    }
    END_PROGRESS(progress);
    std::printf("%s: %lld windows; intervals null: fap <= 0.05: %lld, <= 0.01: %lld; Poisson null: %lld, %lld\n",
                Files[k].c_str(), static_cast<long long>(here.n), static_cast<long long>(here.n05),
                static_cast<long long>(here.n01), static_cast<long long>(hereP.n05), static_cast<long long>(hereP.n01));
    std::fflush(stdout);
    intervals.n += here.n, intervals.n05 += here.n05, intervals.n01 += here.n01;
    poisson.n += hereP.n, poisson.n05 += hereP.n05, poisson.n01 += hereP.n01;
  }
  std::printf("all (%.1f s):\n", SECONDS_SINCE(t0));
  PRINT_TALLY("  intervals null", intervals);
  PRINT_TALLY("  Poisson null on the same windows", poisson);
  if (intervals.n == 0) return 0;
  // Nodes grouped by dimensionless period: 1, below 2, 2 to 4, 4 and beyond.
  const double Edges[] = {1.0, 2.0, 4.0, 1e30};
  std::printf("  cells at p_cell <= 0.01, per node / pooled over the nodes:\n");
  for (int g = -1; g < 3; ++g) {
    int64_t nNodes = 0, a = 0, b = 0;
    for (int32_t p = 1; p <= P; ++p) {
      const double T = NODE_PERIOD(scanned, p);
      const bool bIn = g < 0 ? p == 1 : (p > 1 && T >= (g == 0 ? 0.0 : Edges[g]) && T < Edges[g + 1]);
      if (!bIn) continue;
      ++nNodes;
      a += PerNode01[p - 1];
      b += Pooled01[p - 1];
    }
    if (nNodes == 0) continue;
    const int64_t nCells = nNodes * intervals.n;
    const double fa = static_cast<double>(a) / nCells, fb = static_cast<double>(b) / nCells;
    static const char* Names[] = {"period 1 (node 1)", "periods above 1, below 2", "periods 2 to 4", "periods 4 and up"};
    std::printf("    %-26s %2lld nodes: %.2f %% +- %.2f / %.2f %% +- %.2f\n", Names[g + 1], static_cast<long long>(nNodes),
                100.0 * fa, 100.0 * BINOMIAL_SE(fa, intervals.n), 100.0 * fb, 100.0 * BINOMIAL_SE(fb, intervals.n));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t N = 1999;
  int32_t nFresh = 3000, W = 200, P = 40;
  bool bClustered = false, bIntervals = false, bMagnitudes = false, bNoPoisson = false;
  double Planted = 0.0;
  uint64_t iSeed = 1;
  std::vector<std::string> Operands;
  CommandSpec command{"report_calibration", "[OPTIONS] [FILE...]", "Checks by hand that ktx-report's nulls are calibrated.\n",
                      {{"--simulations", "N", TAKE_WHOLE(N, int64_t{1}, int64_t{100000000}), "needs a whole number from 1",
                        "simulated windows of the null (default 1999)"},
                       {"--fresh", "WINDOWS", TAKE_WHOLE(nFresh, 1, 100000000), "needs a whole number from 1",
                        "fresh Poisson windows (default 3000)"},
                       {"--window", "W", TAKE_WHOLE(W, 2, 100000000), "needs a whole number from 2", "events a window (default 200)"},
                       {"--periods", "P", TAKE_WHOLE(P, 2, 1000000), "needs a whole number from 2", "period nodes (default 40)"},
                       {"--clustered", nullptr, TAKE_FLAG(bClustered), "takes no value",
                        "check the clustered null on the catalogues FILE..."},
                       {"--intervals", nullptr, TAKE_FLAG(bIntervals), "takes no value",
                        "check the intervals null on the catalogues FILE..."},
                       {"--no-poisson-null", nullptr, TAKE_FLAG(bNoPoisson), "takes no value",
                        "with --clustered: leave out the Poisson null beside it (most of the\nrun's cost)"},
                       {"--seed", "S", TAKE_WHOLE(iSeed, uint64_t{0}, uint64_t{1} << 62), "needs a whole number from 0",
                        "with FILE...: the null tables of file k (from 0) use seed S + k\n(default 1)"},
                       {"--magnitudes", nullptr, TAKE_FLAG(bMagnitudes), "takes no value",
                        "the catalogues' second column holds magnitudes"},
                       {"--planted-period", "T", TAKE_REAL(Planted, 0.0, 1e30), "needs a number from 0",
                        "a period planted in the catalogues, in their time unit"}}};
  command.bOperands = true;
  TAKE_COMMAND_LINE(command, argc, argv, Operands);
  if (bClustered) return CLUSTERED_CALIBRATION(N, W, P, iSeed, bMagnitudes, Planted, !bNoPoisson, Operands);
  if (bIntervals) return INTERVALS_CALIBRATION(N, W, P, iSeed, Operands);
  const SearchEngine engine = REPORT_ENGINE(0);

  // The catalogues first: ktx-report searches again on the exact engine the null cells
  // that decide a comparison with the grid's values, so the null here is refined
  // against every value these catalogues' windows hold, as for one grid of them all.
  // 2. Fresh catalogues of 100 windows each, so that their float times stay fine.
  auto t0 = std::chrono::steady_clock::now();
  std::vector<float> Observed, Maxima, Picked;
  RandomState pick;
  SEED_WINDOW_STREAM(pick, 99, 0);
  for (int32_t c = 0; static_cast<int64_t>(Maxima.size()) < nFresh; ++c) {
    const int32_t nHere = std::min<int32_t>(100, static_cast<int32_t>(nFresh - static_cast<int64_t>(Maxima.size())));
    const std::vector<float> Times = MAKE_CATALOGUE(1000 + c, nHere * W, 0.0, 1.0);
    ScanLayout layout;
    const std::vector<float> D = SCAN_CATALOGUE(Times, W, P, W, engine, layout);
    Observed.insert(Observed.end(), D.begin(), D.end());
    for (int64_t m = 1; m <= layout.nWindows; ++m) {
      float Max = -INFINITY;
      for (int64_t p = 1; p <= P; ++p) Max = std::max(Max, D[RESULT_SLOT(layout, m, p)]);
      Maxima.push_back(Max);
      const int64_t p = 1 + static_cast<int64_t>(UNIFORM_BELOW(pick, static_cast<uint64_t>(P)));
      Picked.push_back(D[RESULT_SLOT(layout, m, p)]);
    }
  }
  const double tFresh = SECONDS_SINCE(t0);
  // 3. A planted period of W / 5 time units (at rate 1: five cycles a window, a peak wider
  // than the row spacing), depth 0.6, as in the bundled sample; shift W / 2.
  t0 = std::chrono::steady_clock::now();
  const double Period = W / 5.0;
  const std::vector<float> PlantedTimes = MAKE_CATALOGUE(7, 20 * W, 0.6, Period);
  ScanLayout planted;
  const std::vector<float> DPlanted = SCAN_CATALOGUE(PlantedTimes, W, P, W / 2, engine, planted);
  Observed.insert(Observed.end(), DPlanted.begin(), DPlanted.end());
  const double tPlanted = SECONDS_SINCE(t0);

  // 1. The null table, as ktx-report makes it: on the simulations' default engine, with
  // its exact recheck; the catalogues above were scanned on the exact engine, as tolvaran
  // scans them.
  t0 = std::chrono::steady_clock::now();
  std::vector<float> Cells;
  Progress progress;
  START_PROGRESS(progress, "null", N * P);
  SIMULATE_POISSON_NULL(1, N, W, P, SIMULATION_ENGINE(0, false), Cells, progress);
  END_PROGRESS(progress);
  const RefineCounts counts =
      REFINE_NULL_CELLS(POISSON_NULL_WINDOW(1, W), N, W, P, Observed.data(), Observed.size(), 0, Cells, progress);
  NullTable table;
  MAKE_NULL_TABLE(Cells, N, P, table);
  const double tNull = SECONDS_SINCE(t0);
  const Level L05 = LEVEL_OF(table.MaximaSorted, 0.05), L01 = LEVEL_OF(table.MaximaSorted, 0.01);
  std::printf("null: N = %lld windows of %d events, %d periods: %.1f s, %.3g event-passes, %.3f ns per event-pass; "
              "%lld cells searched again on the exact engine, %lld beyond its share\n",
              static_cast<long long>(N), W, P, tNull, EVENT_PASSES(static_cast<double>(N), P, W),
              1e9 * tNull / EVENT_PASSES(static_cast<double>(N), P, W), static_cast<long long>(counts.nCells),
              static_cast<long long>(counts.nBeyond));
  std::printf("window level: alpha 0.05 %.4f +- %.3f (%.1f %%), alpha 0.01 %.4f +- %.3f (%.1f %%)\n", L05.Value,
              L05.Stderr, 100.0 * L05.Stderr / L05.Value, L01.Value, L01.Stderr, 100.0 * L01.Stderr / L01.Value);
  std::printf("cell level: alpha 0.05 %.4f, alpha 0.01 %.4f\n", LEVEL_OF(table.CellsSorted, 0.05).Value,
              LEVEL_OF(table.CellsSorted, 0.01).Value);

  const int64_t nWindows = static_cast<int64_t>(Maxima.size());
  int64_t nReach05 = 0, nReach01 = 0;
  std::vector<double> PCell;
  for (int64_t w = 0; w < nWindows; ++w) {
    nReach05 += Maxima[static_cast<size_t>(w)] >= L05.Value;
    nReach01 += Maxima[static_cast<size_t>(w)] >= L01.Value;
    Probability prob;
    PROBABILITY_OF_REACHING(table.CellsSorted, Picked[static_cast<size_t>(w)], prob);
    PCell.push_back(prob.p);
  }
  std::sort(PCell.begin(), PCell.end());
  double Dks = 0.0;
  const double n = static_cast<double>(PCell.size());
  for (size_t i = 0; i < PCell.size(); ++i) {
    Dks = std::max({Dks, std::fabs((i + 1) / n - PCell[i]), std::fabs(PCell[i] - i / n)});
  }
  const double pKs = KOLMOGOROV_TAIL(std::sqrt(n) * Dks);
  const double f05 = 100.0 * nReach05 / nWindows, f01 = 100.0 * nReach01 / nWindows;
  std::printf("fresh Poisson: %lld windows (%.1f s)\n", static_cast<long long>(nWindows), tFresh);
  std::printf("  largest cell reaches the 0.05 window level: %.2f %% (target 5 +- 1.5) %s\n", f05,
              std::fabs(f05 - 5.0) <= 1.5 ? "PASS" : "FAIL");
  std::printf("  largest cell reaches the 0.01 window level: %.2f %% (target 1 +- 0.6) %s\n", f01,
              std::fabs(f01 - 1.0) <= 0.6 ? "PASS" : "FAIL");
  std::printf("  p_cell uniform: KS D = %.4f over %lld cells, p = %.3f %s\n", Dks, static_cast<long long>(n), pKs,
              pKs >= 0.01 ? "PASS (not rejected at 1 %)" : "FAIL (rejected at 1 %)");

  int64_t nRidge = 0;
  for (int64_t m = 1; m <= planted.nWindows; ++m) {
    // The window's dimensionless period of the planted one, and its nearest row.
    const int64_t i0 = WINDOW_FIRST(planted, m);
    const double Length = static_cast<double>(PlantedTimes[i0 + W - 1]) - PlantedTimes[i0];
    const double Dimensionless = Period * W / Length;
    const int64_t row = 1 + std::llround(std::log10(Dimensionless) / planted.LogPeriodStep);
    float Ridge = -INFINITY;
    for (int64_t p = std::max<int64_t>(1, row - 1); p <= std::min<int64_t>(P, row + 1); ++p) {
      Ridge = std::max(Ridge, DPlanted[RESULT_SLOT(planted, m, p)]);
    }
    nRidge += Ridge >= L01.Value;
  }
  std::printf("planted period %.0f (depth 0.6): the ridge reaches the 0.01 window level in %lld of %d windows "
              "(%.1f s) %s\n",
              Period, static_cast<long long>(nRidge), planted.nWindows, tPlanted,
              nRidge == planted.nWindows ? "PASS" : "FAIL");
  return 0;
}
