// ktx-report: how significant is each cell of a tolvaran run? Reads the run's files,
// simulates the null through the very scan tolvaran uses, and writes every cell's
// p_cell and fap_window, the levels of each alpha and a short summary. main owns every
// array and runs the stages in sequence.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cell_fits.h"
#include "clustered_null.h"
#include "console.h"
#include "faults.h"
#include "file_names.h"
#include "event_file.h"
#include "freeform.h"
#include "null_refinement.h"
#include "null_scan.h"
#include "options.h"
#include "output_file.h"
#include "period_test.h"
#include "ranks.h"
#include "real_periods.h"
#include "render.h"
#include "report_fields.h"
#include "report_tables.h"
#include "run_files.h"
#include "run_layout.h"
#include "scan.h"
#include "self_exciting.h"
#include "self_exciting_files.h"
#include "significance.h"
#include "simulate.h"
#include "skeleton_cells.h"
#include "statistics.h"
#include "summary.h"

namespace {

void WRITE_STDOUT_TEXT(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    ABNORMAL_END("cannot write to standard output");
  }
}

// The event file must be the catalogue the grid was scanned from: every window's end
// time and length agree with the stretch table's to its six digits.
void CHECK_EVENTS_MATCH_RUN(const std::string& Path, const std::vector<float>& EventTimes, const RunLayout& run,
                            const StretchTable& table) {
  const int32_t nLastEnd = WINDOW_END(run.Scan, run.Scan.nWindows);
  if (static_cast<int64_t>(EventTimes.size()) < nLastEnd) {
    REPORT_FAULT("the event file \"" + Path + "\" holds " + std::to_string(EventTimes.size()) +
                 " times, fewer than the run's last window end " + std::to_string(nLastEnd));
  }
  for (int32_t m = 1; m <= run.Scan.nWindows; ++m) {
    const float EndTime = EventTimes[static_cast<size_t>(WINDOW_END(run.Scan, m) - 1)];
    const float Length = WINDOW_LENGTH(run.Scan, EventTimes.data(), m);
    if (FORMAT_REAL_G(EndTime, 15, 6) != FORMAT_REAL_G(table.WindowEndTime[m - 1], 15, 6) ||
        FORMAT_REAL_G(Length, 15, 6) != FORMAT_REAL_G(table.WindowLength[m - 1], 15, 6)) {
      REPORT_FAULT("the event file \"" + Path + "\" is not the catalogue of this run: the window ending at event " +
                   std::to_string(WINDOW_END(run.Scan, m)) + " differs from the stretch table");
    }
  }
}

// The fits come from scanning the event file again; its increments must be the grid's, to
// the grid's digits (cells at the floor aside), or the fits are of another scan.
void NOTE_FITS_AGAINST_GRID(const CellFits& fits, const Grid& grid) {
  int64_t nDiffer = 0;
  for (size_t at = 0; at < grid.Z.size(); ++at) {
    const double d = fits.DeltaLogLik[at], z = grid.Z[at];
    if (std::isnan(d) && std::isnan(z)) continue;
    // The grid raised such a value to its smallest value above the floor.
    if (d <= DELTA_LOGLIK_FLOOR) continue;
    if (!(std::fabs(d - z) <= 2.0e-6 * std::max(1.0, std::fabs(d)))) ++nDiffer;
  }
  if (nDiffer > 0) {
    REPORT_NOTE(std::to_string(nDiffer) + " cells of the event file's scan differ from the grid's DeltaLogLik: "
                "their amplitudes and peak times may be of another scan");
  }
}

// The grid and the stretch table of the run in Dir, opened and read as one run's pair,
// with no run replacing them meanwhile (the caller holds the folder's lock).
void LOAD_RUN_PAIR(const std::string& Dir, Grid& grid, StretchTable& table) {
  const std::string GridPath = Dir + "/" + GRID_FILE_NAME;
  const std::string TablePath = Dir + "/" + STRETCH_TABLE_FILE_NAME;
  LineSource gridSrc, tableSrc;
  if (!OPEN_RUN_FILE(gridSrc, GridPath)) REPORT_FAULT("cannot open the grid \"" + GridPath + "\"");
  if (!OPEN_RUN_FILE(tableSrc, TablePath)) REPORT_FAULT("cannot open the stretch table \"" + TablePath + "\"");
  if (PROVE_PAIR(Dir, gridSrc.fd, tableSrc.fd) == PAIR_MISMATCHED) REPORT_FAULT(PAIR_MISMATCH_MESSAGE);
  READ_GRID_COUNTS(gridSrc, GridPath, REPORT_FAULT, grid);
  if (grid.nX < 1 || grid.nY < 1) REPORT_FAULT("the grid \"" + GridPath + "\" counts no cells");
  READ_GRID_VALUES(gridSrc, GridPath, REPORT_FAULT, grid);
  READ_STRETCH_TABLE(tableSrc, TablePath, table);
}

// The exact recheck's limit, when a run reaches it.
void NOTE_RECHECK_BEYOND(int64_t nBeyond) {
  if (nBeyond <= 0) return;
  REPORT_NOTE("exact recheck: limited to " + SHORTEST(100.0 * REFINE_SHARE_MAX) + " % of the null's cells (at least " +
              std::to_string(REFINE_CELLS_FREE) + "); " + std::to_string(nBeyond) +
              " more near an observed value keep the moment engine's values, so a p_cell or fap_window may "
              "differ from --exact's by a few 1/(N + 1)");
}

}  // namespace

int main(int argc, char** argv) {
  CONSOLE_START("ktx-report");
  // In a shared run the other ranks take their shares of the simulations; rank 0 does
  // everything else, and its end (any of them) is theirs.
  if (START_RANKS(argc, argv) != 0) SERVE_REPORT_ORDERS();
  ReportOptions options;
  std::string reason;
  if (!PARSE_OPTIONS(argc, argv, options, reason)) {
    std::fprintf(stderr, "ktx-report: %s\n", reason.c_str());
    return END_RANKS(2);
  }
  if (options.bHelp || options.bVersion) {
    WRITE_STDOUT_TEXT(options.bHelp ? USAGE_TEXT() : VERSION_TEXT("ktx-report"));
    return END_RANKS(0);
  }
  if (options.bProgress) WANT_PROGRESS();
  const std::string Dir = options.Dir;

  // The run's files are read under the folder's lock, as one run left them.
  SET_RUN_FOLDER(Dir);
  LOCK_WORKING_FOLDER(false);
  Grid grid;
  StretchTable table;
  LOAD_RUN_PAIR(Dir, grid, table);
  RunLayout run;
  MAKE_RUN_LAYOUT(grid, table, run);
  std::vector<float> RealPeriod;
  FIND_REAL_PERIODS(Dir + "/" + CURVE_DIRECTORY_NAME, run, table, RealPeriod);

  std::vector<SkeletonLine> Skeleton;
  std::vector<uint8_t> SkeletonMarks;
  bool bSkeletonRead = READ_SKELETON_FILE(Dir + "/" + SKELETON_FILE_NAME, REPORT_FAULT, Skeleton);
  int64_t iBadLine = 0;
  if (!MARK_SKELETON_CELLS(Skeleton, grid, run, SkeletonMarks, iBadLine)) {
    REPORT_NOTE(std::string(SKELETON_FILE_NAME) + " is left out: its line " + std::to_string(iBadLine) +
                " is no local maximum of this grid (a skeleton of another run?)");
    bSkeletonRead = false;
  }
  // The simulation holds back no run in the folder; the tables are written under its
  // exclusive lock.
  UNLOCK_WORKING_FOLDER();

  std::vector<uint8_t> LocalMax;
  MARK_LOCAL_MAXIMA(grid, LocalMax);

  const ScanLayout& scan = run.Scan;
  std::vector<float> EventTimes;
  CellFits fits;
  const bool bEvents = !options.EventsFile.empty();
  if (bEvents) {
    LOAD_EVENT_FILE(options.EventsFile, EventTimes);
  }
  for (const char* output : {REPORT_FILE_NAME, LEVELS_FILE_NAME, MODEL_FILE_NAME}) {
    CHECK_NOT_AN_INPUT(Dir + "/" + output);
  }
  if (bEvents) {
    CHECK_EVENTS_MATCH_RUN(options.EventsFile, EventTimes, run, table);
    FIT_CELLS(scan, EventTimes, options.nThreads, fits);
    NOTE_FITS_AGAINST_GRID(fits, grid);
  } else {
    REPORT_NOTE("no event file: amplitude, its interval and peak_time are left empty (give --events FILE)");
  }

  // The Poisson and intervals nulls assume what clustering breaks: check the catalogue.
  std::string ClusteringWarning;
  if (bEvents && options.iNull != NULL_CLUSTERED) {
    ClusteringWarning =
        CLUSTERING_WARNING(std::vector<double>(EventTimes.begin(), EventTimes.end()), options.iNull == NULL_INTERVALS);
    if (!ClusteringWarning.empty()) REPORT_NOTE(ClusteringWarning);
  }

  const SearchEngine engine = SIMULATION_ENGINE(options.nThreads, options.bExact);
  CellVerdicts verdicts;
  START_VERDICTS(grid, verdicts);
  std::vector<LevelRow> Levels;
  std::vector<float> Cells;
  NullTable null;
  Progress progress;
  SelfExcitingModel model, judged;  // the fit as reported, and the model the null judges by
  bool bModel = false;
  Grid Statistic;  // the clustered null's conditional gains, laid out as the grid
  std::vector<double> Times, Magnitudes;  // the clustered null's catalogue, in double
  if (options.iNull == NULL_POISSON) {
    START_PROGRESS(progress, "Poisson null", options.nSimulations * scan.nPeriods);
    SIMULATE_POISSON_NULL(options.iSeed, options.nSimulations, scan.iTwindow, scan.nPeriods, engine, Cells, progress);
    END_PROGRESS(progress);
    if (!options.bExact) {
      NOTE_RECHECK_BEYOND(REFINE_NULL_CELLS(POISSON_NULL_WINDOW(options.iSeed, scan.iTwindow), options.nSimulations,
                                            scan.iTwindow, scan.nPeriods, grid.Z.data(), grid.Z.size(),
                                            options.nThreads, Cells, progress)
                              .nBeyond);
    }
    MAKE_NULL_TABLE(Cells, options.nSimulations, scan.nPeriods, null);
    for (int32_t m = 1; m <= scan.nWindows; ++m) JUDGE_COLUMN(null, grid, m, verdicts);
    ADD_LEVELS(null, options.Alphas, 0, Levels);
  } else if (options.iNull == NULL_INTERVALS) {
    const double nScans = static_cast<double>(options.nSimulations) * scan.nWindows;
    REPORT_NOTE("intervals null: " + std::to_string(options.nSimulations) + " surrogates x " +
                std::to_string(scan.nWindows) + " windows = " + ROUNDED(nScans, 6) + " window scans, " +
                ROUNDED(EVENT_PASSES(nScans, scan.nPeriods, scan.iTwindow), 3) + " event-passes (" +
                std::to_string(scan.nWindows) + " times the Poisson null's)");
    START_PROGRESS(progress, "intervals null", options.nSimulations * scan.nPeriods * scan.nWindows);
    int64_t nBeyond = 0;
    for (int32_t m = 1; m <= scan.nWindows; ++m) {
      SIMULATE_INTERVALS_NULL(options.iSeed, m - 1, options.nSimulations,
                              EventTimes.data() + WINDOW_FIRST(scan, m), scan.iTwindow, scan.nPeriods, engine,
                              Cells, progress);
      if (!options.bExact) {
        const MakeWindow make = INTERVALS_NULL_WINDOW(options.iSeed, m - 1, options.nSimulations,
                                                      EventTimes.data() + WINDOW_FIRST(scan, m), scan.iTwindow);
        std::vector<float> Column(static_cast<size_t>(grid.nY));
        for (int32_t j = 1; j <= grid.nY; ++j) Column[static_cast<size_t>(j - 1)] = grid.Z[GRID_CELL(grid.nX, m, j)];
        Progress quiet;
        nBeyond += REFINE_NULL_CELLS(make, options.nSimulations, scan.iTwindow, scan.nPeriods, Column.data(),
                                     Column.size(), options.nThreads, Cells, quiet)
                       .nBeyond;
      }
      // A window's surrogates are a renewal process: its period nodes do not share one
      // distribution, so each cell is judged against its own node.
      MAKE_NULL_TABLE(Cells, options.nSimulations, scan.nPeriods, null, true);
      JUDGE_COLUMN(null, grid, m, verdicts);
      ADD_LEVELS(null, options.Alphas, WINDOW_END(scan, m), Levels);
    }
    END_PROGRESS(progress);
    NOTE_RECHECK_BEYOND(nBeyond);
  } else {
    Times.assign(EventTimes.begin(), EventTimes.end());
    if (options.bMagnitudes) LOAD_MAGNITUDES(options.EventsFile, Times.size(), Magnitudes);
    if (!FIT_CLUSTERED_MODEL(Times, Magnitudes, model, reason)) REPORT_FAULT(reason);
    bModel = true;
    WRITE_MODEL_TABLE(Dir + "/" + MODEL_FILE_NAME, model);
    judged = NULL_MODEL_OF(model);
    if (!TRIGGERING_SHOWN(model)) REPORT_NOTE(NO_TRIGGERING_NOTE(model));
    std::vector<double> Periods(static_cast<size_t>(scan.nPeriods));
    for (int32_t p = 1; p <= scan.nPeriods; ++p) Periods[p - 1] = NODE_PERIOD(scan, p);
    Statistic = grid;
    OBSERVED_CONDITIONAL_GAINS(judged, Times, Magnitudes, scan.nWindows, scan.iTwindow, scan.iTshift, Periods,
                               Statistic.Z);
    START_PROGRESS(progress, "clustered null", options.nSimulations * scan.nPeriods);
    if (!SIMULATE_CLUSTERED_NULL(judged, Magnitudes, options.iSeed, options.nSimulations, scan.iTwindow, Periods,
                                 options.nThreads, Cells, progress, reason)) {
      END_PROGRESS(progress);
      REPORT_FAULT(reason);
    }
    END_PROGRESS(progress);
    // The fitted model's windows do not give every period node one distribution.
    MAKE_NULL_TABLE(Cells, options.nSimulations, scan.nPeriods, null, true);
    for (int32_t m = 1; m <= scan.nWindows; ++m) JUDGE_COLUMN(null, Statistic, m, verdicts);
    ADD_LEVELS(null, options.Alphas, 0, Levels);
  }

  const bool bPerWindow = options.iNull == NULL_INTERVALS;
  for (const LevelRow& row : Levels) {
    if (!row.Window.bResolved) {
      REPORT_NOTE("alpha " + SHORTEST(row.alpha) + " is beyond " + std::to_string(options.nSimulations) +
                  " simulations: its window level is only bounded from below (window_level_bound 1 in KTX_Levels.csv)");
      break;
    }
  }
  WRITE_REPORT_TABLE(Dir + "/" + REPORT_FILE_NAME, grid, table, run, RealPeriod, verdicts, SkeletonMarks, LocalMax,
                     bEvents ? &fits : nullptr, bModel ? &Statistic.Z : nullptr);
  WRITE_LEVELS_TABLE(Dir + "/" + LEVELS_FILE_NAME, Levels, bPerWindow);

  // The periods chosen beforehand, each with its own null at every window's period.
  std::vector<std::vector<PeriodRow>> PeriodRows(options.Periods.size());
  std::string PeriodLines;
  for (size_t k = 0; k < options.Periods.size(); ++k) {
    const double T = options.Periods[k];
    int64_t nInRange = 0;
    for (int32_t m = 1; m <= scan.nWindows; ++m) {
      const double P = WINDOW_PERIOD(scan, EventTimes.data(), m, T);
      if (P >= 1.0 && P <= scan.iTwindow) ++nInRange;
    }
    if (nInRange < scan.nWindows) {
      REPORT_NOTE("period " + SHORTEST(T) + " lies outside the range of " + std::to_string(scan.nWindows - nInRange) +
                  " of the " + std::to_string(scan.nWindows) +
                  " windows (below one mean spacing of their events or beyond their length): their fields in " +
                  PERIOD_FILE_NAME + " are empty");
    }
    START_PROGRESS(progress, "period " + SHORTEST(T), nInRange * options.nSimulations);
    if (!TEST_PERIOD(T, scan, EventTimes, options, engine, ClusteredInputs{&judged, &Times, &Magnitudes}, PeriodRows[k],
                     progress, reason)) {
      END_PROGRESS(progress);
      REPORT_FAULT(reason);
    }
    END_PROGRESS(progress);
    PeriodLines += PERIOD_SUMMARY_LINE(T, PeriodRows[k], options.Alphas);
  }
  if (!options.Periods.empty()) {
    WRITE_PERIOD_TABLE(Dir + "/" + PERIOD_FILE_NAME, table, run, options.Periods, PeriodRows);
  }

  SummaryInputs in{&options, &run,   &grid, &table, &RealPeriod, &verdicts, &Levels, &SkeletonMarks,
                   bSkeletonRead, static_cast<int64_t>(Skeleton.size()), bModel ? &model : nullptr,
                   bModel ? &Statistic.Z : nullptr, ClusteringWarning};
  std::string summary = SUMMARY_TEXT(in);
  if (!PeriodLines.empty()) {
    summary += "\nPeriods chosen beforehand (" + std::string(PERIOD_FILE_NAME) +
               "; p of a single test, no trials correction):\n" + PeriodLines;
  }
  WRITE_STDOUT_TEXT(summary);
  return END_RANKS(0);
}
