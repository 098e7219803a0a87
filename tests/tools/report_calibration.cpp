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
//   report_calibration --clustered [--magnitudes] [--planted-period T] [--simulations N]
//                      [--window W] [--periods P] FILE...
// For each file: the self-exciting fit, then its windows of W events that do not
// overlap, each judged by its largest conditional gain against N simulated windows of the
// fit: the share of windows at fap_window <= 0.05 and <= 0.01, with binomial standard
// errors, over all files. With --planted-period T (in the file's time unit): the share
// of windows with a cell within 0.15 in log10 of T at fap_window <= 0.01.
// tests/tools/clustered_calibration.sh makes the catalogues and runs it.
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

int CLUSTERED_CALIBRATION(int64_t N, int32_t W, int32_t P, bool bMagnitudes, double Planted,
                          const std::vector<std::string>& Files) {
  int64_t nWindows = 0, n05 = 0, n01 = 0, nFound = 0, nPoisson05 = 0, nPoisson01 = 0;
  const auto t0 = std::chrono::steady_clock::now();
  // The Poisson null's table for the same shape, to set the clustered null beside it.
  const SearchEngine engine = REPORT_ENGINE(0);
  std::vector<float> PoissonCells;
  Progress quiet;
  SIMULATE_POISSON_NULL(1, N, W, P, engine, PoissonCells, quiet);
  NullTable poisson;
  MAKE_NULL_TABLE(PoissonCells, N, P, poisson);
  for (const std::string& File : Files) {
    std::ifstream in(File);
    std::vector<double> Times, Mags;
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      double t = 0.0, m = 0.0;
      if (!(s >> t)) continue;
      // The times as tolvaran keeps them: floats.
      Times.push_back(static_cast<float>(t));
      if (bMagnitudes && s >> m) Mags.push_back(m);
    }
    SelfExcitingModel model;
    std::string reason;
    if (!FIT_CLUSTERED_MODEL(Times, Mags, model, reason)) {
      std::printf("%s: %s\n", File.c_str(), reason.c_str());
      continue;
    }
    const ScanLayout layout = MAKE_SCAN_LAYOUT(static_cast<int32_t>(Times.size()), P, W, W);
    std::vector<double> Periods(static_cast<size_t>(P));
    for (int32_t p = 1; p <= P; ++p) Periods[p - 1] = NODE_PERIOD(layout, p);
    std::vector<float> Z, Cells;
    OBSERVED_CONDITIONAL_GAINS(model, Times, Mags, layout.nWindows, W, W, Periods, Z);
    Progress progress;
    START_PROGRESS(progress, "clustered null", N * P);
    if (!SIMULATE_CLUSTERED_NULL(model, Mags, 1, N, W, Periods, 0, Cells, progress, reason)) {
      std::printf("%s: %s\n", File.c_str(), reason.c_str());
      continue;
    }
    END_PROGRESS(progress);
    NullTable table;
    MAKE_NULL_TABLE(Cells, N, P, table, true);
    int64_t h05 = 0, h01 = 0, hFound = 0, hp05 = 0, hp01 = 0;
    {
      ScanLayout scanned;
      const std::vector<float> Floats(Times.begin(), Times.begin() + static_cast<int64_t>(layout.nWindows) * W);
      const std::vector<float> D = SCAN_CATALOGUE(Floats, W, P, W, engine, scanned);
      for (int64_t m = 1; m <= scanned.nWindows; ++m) {
        float Max = -INFINITY;
        for (int64_t p = 1; p <= P; ++p) Max = std::max(Max, D[RESULT_SLOT(scanned, m, p)]);
        Probability prob;
        PROBABILITY_OF_REACHING(poisson.MaximaSorted, Max, prob);
        hp05 += prob.p <= 0.05;
        hp01 += prob.p <= 0.01;
      }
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
      h05 += prob.p <= 0.05;
      h01 += prob.p <= 0.01;
      hFound += bFound;
    }
    std::printf("%s: %d windows, mu %.4f +- %.4f, n %.3f +- %.3f%s; fap <= 0.05: %lld, <= 0.01: %lld",
                File.c_str(), layout.nWindows, model.Mu / model.TimeUnit, model.MuSE / model.TimeUnit, model.Branching,
                model.BranchingSE,
                bMagnitudes ? (", alpha " + std::to_string(model.Alpha) + " +- " + std::to_string(model.AlphaSE)).c_str()
                            : "",
                static_cast<long long>(h05), static_cast<long long>(h01));
    if (Planted > 0.0) std::printf(", period found: %lld", static_cast<long long>(hFound));
    std::printf("; Poisson null: %lld, %lld", static_cast<long long>(hp05), static_cast<long long>(hp01));
    std::printf("\n");
    std::fflush(stdout);
    nWindows += layout.nWindows;
    n05 += h05;
    n01 += h01;
    nFound += hFound;
    nPoisson05 += hp05;
    nPoisson01 += hp01;
  }
  const double f05 = nWindows ? static_cast<double>(n05) / nWindows : 0.0;
  const double f01 = nWindows ? static_cast<double>(n01) / nWindows : 0.0;
  std::printf("all: %lld windows (%.1f s); fap_window <= 0.05 in %.2f %% +- %.2f, <= 0.01 in %.2f %% +- %.2f\n",
              static_cast<long long>(nWindows), SECONDS_SINCE(t0), 100.0 * f05, 100.0 * BINOMIAL_SE(f05, nWindows),
              100.0 * f01, 100.0 * BINOMIAL_SE(f01, nWindows));
  const double p05 = nWindows ? static_cast<double>(nPoisson05) / nWindows : 0.0;
  const double p01 = nWindows ? static_cast<double>(nPoisson01) / nWindows : 0.0;
  std::printf("     the Poisson null on the same windows: <= 0.05 in %.2f %% +- %.2f, <= 0.01 in %.2f %% +- %.2f\n",
              100.0 * p05, 100.0 * BINOMIAL_SE(p05, nWindows), 100.0 * p01, 100.0 * BINOMIAL_SE(p01, nWindows));
  if (Planted > 0.0) {
    const double ff = nWindows ? static_cast<double>(nFound) / nWindows : 0.0;
    std::printf("planted period %g found at fap_window <= 0.01 in %.1f %% +- %.1f of the windows\n", Planted,
                100.0 * ff, 100.0 * BINOMIAL_SE(ff, nWindows));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t N = 1999;
  int32_t nFresh = 3000, W = 200, P = 40;
  bool bClustered = false, bMagnitudes = false;
  double Planted = 0.0;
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
                       {"--magnitudes", nullptr, TAKE_FLAG(bMagnitudes), "takes no value",
                        "the catalogues' second column holds magnitudes"},
                       {"--planted-period", "T", TAKE_REAL(Planted, 0.0, 1e30), "needs a number from 0",
                        "a period planted in the catalogues, in their time unit"}}};
  command.bOperands = true;
  TAKE_COMMAND_LINE(command, argc, argv, Operands);
  if (bClustered) return CLUSTERED_CALIBRATION(N, W, P, bMagnitudes, Planted, Operands);
  const SearchEngine engine = REPORT_ENGINE(0);

  // 1. The null table, as ktx-report makes it.
  auto t0 = std::chrono::steady_clock::now();
  std::vector<float> Cells;
  Progress progress;
  START_PROGRESS(progress, "null", N * P);
  SIMULATE_POISSON_NULL(1, N, W, P, engine, Cells, progress);
  END_PROGRESS(progress);
  NullTable table;
  MAKE_NULL_TABLE(Cells, N, P, table);
  const double tNull = SECONDS_SINCE(t0);
  const Level L05 = LEVEL_OF(table.MaximaSorted, 0.05), L01 = LEVEL_OF(table.MaximaSorted, 0.01);
  std::printf("null: N = %lld windows of %d events, %d periods: %.1f s, %.3g event-passes, %.3f ns per event-pass\n",
              static_cast<long long>(N), W, P, tNull, EVENT_PASSES(static_cast<double>(N), P, W),
              1e9 * tNull / EVENT_PASSES(static_cast<double>(N), P, W));
  std::printf("window level: alpha 0.05 %.4f +- %.3f (%.1f %%), alpha 0.01 %.4f +- %.3f (%.1f %%)\n", L05.Value,
              L05.Stderr, 100.0 * L05.Stderr / L05.Value, L01.Value, L01.Stderr, 100.0 * L01.Stderr / L01.Value);
  std::printf("cell level: alpha 0.05 %.4f, alpha 0.01 %.4f\n", LEVEL_OF(table.CellsSorted, 0.05).Value,
              LEVEL_OF(table.CellsSorted, 0.01).Value);

  // 2. Fresh catalogues of 100 windows each, so that their float times stay fine.
  t0 = std::chrono::steady_clock::now();
  int64_t nWindows = 0, nReach05 = 0, nReach01 = 0;
  std::vector<double> PCell;
  RandomState pick;
  SEED_WINDOW_STREAM(pick, 99, 0);
  for (int32_t c = 0; nWindows < nFresh; ++c) {
    const int32_t nHere = std::min<int32_t>(100, static_cast<int32_t>(nFresh - nWindows));
    const std::vector<float> Times = MAKE_CATALOGUE(1000 + c, nHere * W, 0.0, 1.0);
    ScanLayout layout;
    const std::vector<float> D = SCAN_CATALOGUE(Times, W, P, W, engine, layout);
    for (int64_t m = 1; m <= layout.nWindows; ++m) {
      float Max = -INFINITY;
      for (int64_t p = 1; p <= P; ++p) Max = std::max(Max, D[RESULT_SLOT(layout, m, p)]);
      nReach05 += Max >= L05.Value;
      nReach01 += Max >= L01.Value;
      Probability prob;
      const int64_t p = 1 + static_cast<int64_t>(UNIFORM_BELOW(pick, static_cast<uint64_t>(P)));
      PROBABILITY_OF_REACHING(table.CellsSorted, D[RESULT_SLOT(layout, m, p)], prob);
      PCell.push_back(prob.p);
      ++nWindows;
    }
  }
  std::sort(PCell.begin(), PCell.end());
  double Dks = 0.0;
  const double n = static_cast<double>(PCell.size());
  for (size_t i = 0; i < PCell.size(); ++i) {
    Dks = std::max({Dks, std::fabs((i + 1) / n - PCell[i]), std::fabs(PCell[i] - i / n)});
  }
  const double pKs = KOLMOGOROV_TAIL(std::sqrt(n) * Dks);
  const double f05 = 100.0 * nReach05 / nWindows, f01 = 100.0 * nReach01 / nWindows;
  std::printf("fresh Poisson: %lld windows (%.1f s)\n", static_cast<long long>(nWindows), SECONDS_SINCE(t0));
  std::printf("  largest cell reaches the 0.05 window level: %.2f %% (target 5 +- 1.5) %s\n", f05,
              std::fabs(f05 - 5.0) <= 1.5 ? "PASS" : "FAIL");
  std::printf("  largest cell reaches the 0.01 window level: %.2f %% (target 1 +- 0.6) %s\n", f01,
              std::fabs(f01 - 1.0) <= 0.6 ? "PASS" : "FAIL");
  std::printf("  p_cell uniform: KS D = %.4f over %lld cells, p = %.3f %s\n", Dks, static_cast<long long>(n), pKs,
              pKs >= 0.01 ? "PASS (not rejected at 1 %)" : "FAIL (rejected at 1 %)");

  // 3. A planted period of W / 5 time units (at rate 1: five cycles a window, a peak wider
  // than the row spacing), depth 0.6, as in the bundled sample;
  // shift W / 2.
  t0 = std::chrono::steady_clock::now();
  const double Period = W / 5.0;
  const std::vector<float> Times = MAKE_CATALOGUE(7, 20 * W, 0.6, Period);
  ScanLayout layout;
  const std::vector<float> D = SCAN_CATALOGUE(Times, W, P, W / 2, engine, layout);
  int64_t nRidge = 0;
  for (int64_t m = 1; m <= layout.nWindows; ++m) {
    // The window's dimensionless period of the planted one, and its nearest row.
    const int64_t i0 = WINDOW_FIRST(layout, m);
    const double Length = static_cast<double>(Times[i0 + W - 1]) - Times[i0];
    const double Dimensionless = Period * W / Length;
    const int64_t row = 1 + std::llround(std::log10(Dimensionless) / layout.LogPeriodStep);
    float Ridge = -INFINITY;
    for (int64_t p = std::max<int64_t>(1, row - 1); p <= std::min<int64_t>(P, row + 1); ++p) {
      Ridge = std::max(Ridge, D[RESULT_SLOT(layout, m, p)]);
    }
    nRidge += Ridge >= L01.Value;
  }
  std::printf("planted period %.0f (depth 0.6): the ridge reaches the 0.01 window level in %lld of %d windows "
              "(%.1f s) %s\n",
              Period, static_cast<long long>(nRidge), layout.nWindows, SECONDS_SINCE(t0),
              nRidge == layout.nWindows ? "PASS" : "FAIL");
  return 0;
}
