/*
 * Composes the stdout summary as one string from borrowed inputs. It writes the run and null
 * description, then one line of levels per alpha gathered from the LevelRows, then the windows
 * whose fap_window reaches each alpha, and last the skeleton maxima that reach a window level. The
 * kind of null decides the wording and columns throughout: a present Model means the clustered
 * null; otherwise the intervals null is per-window, and anything else is Poisson. Every pointer in
 * SummaryInputs is dereferenced except Model and Statistic; Statistic is read only when Model is
 * set.
 */
#include "summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "clustered_null.h"
#include "report_fields.h"
#include "self_exciting_files.h"

namespace {

std::string PADDED(const std::string& s, size_t width) {
  // Text as wide as the column or wider still gets one trailing space, so adjacent columns never
  // touch.
  return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// The windows of the scan whose Reached is set, as their end events, runs of neighbouring
// windows shown as first-last: "200-2600, 4500".
std::string WINDOW_RUNS(const ScanLayout& scan, const std::vector<uint8_t>& Reached) {
  std::string t;
  for (int32_t m = 1; m <= scan.nWindows;) {
    // Reached is 0-based while m is 1-based, so Reached[last] in the run loop tests window last +
    // 1.
    if (!Reached[m - 1]) {
      ++m;
      continue;
    }
    int32_t last = m;
    while (last < scan.nWindows && Reached[last]) ++last;
    t += (t.empty() ? "" : ", ") + std::to_string(WINDOW_END(scan, m));
    if (last > m) t += "-" + std::to_string(WINDOW_END(scan, last));
    // For example, with five windows and Reached {0, 1, 1, 0, 1}, windows 2-3 form one run and
    // window 5 stands alone. The result is "end(2)-end(3), end(5)", with each end taken from
    // WINDOW_END.
    m = last + 1;
  }
  return t;
}

}  // namespace

std::string SUMMARY_TEXT(const SummaryInputs& in) {
  const ReportOptions& o = *in.Options;
  const ScanLayout& scan = in.Run->Scan;
  const bool bPerWindow = o.iNull == NULL_INTERVALS;
  // The version first: a summary kept with its results says which program made them.
  std::string t = VERSION_TEXT("ktx-report");
  t += "Run: " + std::to_string(scan.nWindows) + " windows of " + std::to_string(scan.iTwindow) + " events";
  if (scan.nWindows > 1) t += ", shifted by " + std::to_string(scan.iTshift);
  t += ", " + std::to_string(scan.nPeriods) + " period nodes.\n";
  // The clustered null is chosen by the model's presence and takes precedence over the intervals
  // option in the null line.
  const bool bClustered = in.Model != nullptr;
  if (bClustered) {
    t += "Null: a self-exciting model fitted to the whole catalogue, " + std::to_string(o.nSimulations) +
         " simulated windows, seed " + std::to_string(o.iSeed) + ".\n";
    t += MODEL_SUMMARY_TEXT(*in.Model);
    if (!TRIGGERING_SHOWN(*in.Model)) t += "Note: " + NO_TRIGGERING_NOTE(*in.Model) + ".\n";
    t += "p_cell and fap_window are for conditional_gain (the gain of a cosine in the background with the\n"
         "fitted excitation kept), not for DeltaLogLik; both are in KTX_Report.csv.\n";
  } else if (bPerWindow) {
    t += "Null: each window's inter-event intervals shuffled, " + std::to_string(o.nSimulations) +
         " surrogates per window, seed " + std::to_string(o.iSeed) + ".\n";
  } else {
    t += "Null: Poisson, " + std::to_string(o.nSimulations) + " simulated windows, seed " + std::to_string(o.iSeed) +
         ".\n";
  }
  if (!in.ClusteringWarning.empty()) {
    t += "Warning: " + in.ClusteringWarning + ".\n";
  } else if (!bClustered && o.EventsFile.empty()) {
    t += "The catalogue's clustering is not checked: give --events FILE to check it.\n";
  }
  t += "\n";

  // Per alpha: the levels (for the intervals null, their range over the windows) and the
  // threshold that makes merrowin report only maxima that reach the window level.
  if (bClustered) {
    t += "alpha     cell level   window level (+- s.e.)   (levels of conditional_gain)\n";
  } else {
    t += bPerWindow ? "alpha     cell level         window level (range over windows)  merrowin threshold\n"
                    : "alpha     cell level   window level (+- s.e.)   merrowin threshold\n";
  }
  const std::vector<LevelRow>& Levels = *in.Levels;
  for (const double alpha : o.Alphas) {
    float CellLo = INFINITY, CellHi = -INFINITY, WinLo = INFINITY, WinHi = -INFINITY;
    bool bResolved = true;
    const LevelRow* one = nullptr;
    for (const LevelRow& row : Levels) {
      // Alphas are matched by exact equality, so a row's alpha must be the very double held in
      // o.Alphas. For the intervals null, several rows share an alpha and their values widen the
      // ranges.
      if (row.alpha != alpha) continue;
      one = &row;
      bResolved = bResolved && row.Window.bResolved && row.Cell.bResolved;
      CellLo = std::min(CellLo, row.Cell.Value);
      CellHi = std::max(CellHi, row.Cell.Value);
      WinLo = std::min(WinLo, row.Window.Value);
      WinHi = std::max(WinHi, row.Window.Value);
    }
    // An alpha with no row gets no line.
    if (one == nullptr) continue;
    std::string line = PADDED(SHORTEST(alpha), 10);
    // One unresolved row, cell or window, makes the whole alpha unresolved.
    if (!bResolved) {
      line += "not resolved: " + std::to_string(o.nSimulations) + " simulations are too few for this alpha (at least " +
              std::to_string(static_cast<long long>(std::ceil(1.0 / alpha)) - 1) + " needed)";
      t += line + "\n";
      continue;
    }
    if (bPerWindow) {
      line += PADDED(ROUNDED(CellLo, 4) + " to " + ROUNDED(CellHi, 4), 19);
      line += PADDED(ROUNDED(WinLo, 4) + " to " + ROUNDED(WinHi, 4), 35);
    } else {
      // Outside the intervals null, one is the last matching row, and its levels and standard
      // error are shown.
      line += PADDED(ROUNDED(one->Cell.Value, 4), 13);
      line += PADDED(ROUNDED(one->Window.Value, 4) + " +- " + ROUNDED(one->Window.Stderr, 2), 25);
    }
    // The threshold is the largest window level: for a single row this is its own level, and for
    // the intervals null it is the level that covers every window.
    if (!bClustered) line += SHORTEST(WinHi);
    t += line + "\n";
  }
  if (bPerWindow) t += "(the merrowin threshold is the largest window level: it holds for every window)\n";
  if (bClustered) t += "(merrowin's threshold is a level of DeltaLogLik: none is given for this null)\n";

  // Per alpha, the windows whose largest cell reaches the window level.
  t += "\nWindows whose largest cell reaches the window level (fap_window <= alpha):\n";
  {
    const Grid& grid = *in.Values;
    const CellVerdicts& v = *in.Verdicts;
    for (const double alpha : o.Alphas) {
      std::vector<uint8_t> Reached(static_cast<size_t>(grid.nX), 0);
      int64_t nReached = 0;
      for (int32_t m = 1; m <= grid.nX; ++m) {
        for (int32_t j = 1; j <= grid.nY; ++j) {
          const size_t at = GRID_CELL(grid.nX, m, j);
          // A window counts as reached if any one of its cells has a known verdict whose window
          // probability is at most alpha.
          if (v.bKnown[at] && v.Window[at].p <= alpha) Reached[m - 1] = 1;
        }
        nReached += Reached[m - 1];
      }
      t += "  alpha " + ROUNDED(alpha, 6) + ": " + std::to_string(nReached) + " of " + std::to_string(grid.nX);
      t += nReached > 0 ? ", ending at events " + WINDOW_RUNS(scan, Reached) + "\n" : "\n";
    }
  }

  t += "\n";
  if (!in.bSkeletonRead) {
    t += "No skeleton (KTX_Skeleton.dat): the local_max column of KTX_Report.csv marks the maxima merrowin\n"
         "would list at threshold 0.\n";
    // Without a skeleton file, the summary ends here, with no per-maximum lines.
    return t;
  }
  // One line per skeleton maximum that reaches the window level of any alpha, with the
  // alphas whose level it reaches.
  const Grid& grid = *in.Values;
  const CellVerdicts& v = *in.Verdicts;
  std::vector<int64_t> nPass(o.Alphas.size(), 0);
  std::string rows;
  for (int32_t m = 1; m <= grid.nX; ++m) {
    for (int32_t j = 1; j <= grid.nY; ++j) {
      const size_t at = GRID_CELL(grid.nX, m, j);
      // Only cells that are both marked as skeleton lines and have a known verdict are listed.
      if (!(*in.SkeletonMarks)[at] || !v.bKnown[at]) continue;
      std::string reaches;
      for (size_t a = 0; a < o.Alphas.size(); ++a) {
        // nPass[a] counts the listed maxima that reach alpha a, and reaches names those alphas for
        // this row.
        if (v.Window[at].p > o.Alphas[a]) continue;
        ++nPass[a];
        reaches += (reaches.empty() ? "" : " ") + SHORTEST(o.Alphas[a]);
      }
      if (reaches.empty()) continue;
      // The statistic column shows the conditional gain under the clustered null and the grid's
      // DeltaLogLik otherwise, matching the header written below.
      rows += "  " + PADDED(std::to_string(WINDOW_END(scan, m)), 12) +
              PADDED(ROUNDED(in.Table->WindowEndTime[m - 1], 6), 12) + PADDED(ROUNDED((*in.RealPeriod)[at], 6), 11) +
              PADDED(ROUNDED(bClustered ? (*in.Statistic)[at] : grid.Z[at], 6), 13) + PADDED(PROBABILITY_TEXT(v.Window[at]), 12) + reaches +
              "\n";
    }
  }
  t += "Skeleton (KTX_Skeleton.dat): " + std::to_string(in.nSkeletonLines) + " lines";
  for (size_t a = 0; a < o.Alphas.size(); ++a) {
    t += std::string(a == 0 ? "; " : ", ") + std::to_string(nPass[a]) + " reach the window level of alpha " +
         SHORTEST(o.Alphas[a]);
  }
  t += ".\n";
  // The column header is written only when at least one maximum reaches some alpha.
  if (!rows.empty()) {
    t += std::string("  window end  end time    period     ") + (bClustered ? "cond. gain " : "DeltaLogLik") +
         "  fap_window  reaches alpha\n" + rows;
  }
  return t;
}
