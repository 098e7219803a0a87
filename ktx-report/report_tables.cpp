/*
 * Writes the report's CSV tables. Each is opened with OPEN_OUTPUT, given a header line, filled
 * with rows built as strings through WRITE_TEXT_LINE, and closed with CLOSE_OUTPUT. Grid cells are
 * addressed by GRID_CELL(nX, m, j) with window m and period j counted from 1; the same index is
 * used in RealPeriod, the verdicts, both mark vectors and the fits.
 */
#include "report_tables.h"

#include "render.h"
#include "report_fields.h"

void WRITE_REPORT_TABLE(const std::string& Path, const Grid& grid, const StretchTable& table,
                        const RunLayout& run, const std::vector<float>& RealPeriod, const CellVerdicts& verdicts,
                        const std::vector<uint8_t>& SkeletonMarks, const std::vector<uint8_t>& LocalMax,
                        const CellFits* fits, const std::vector<float>* Statistic) {
  OutputFile file;
  OPEN_OUTPUT(file, Path, true);
  WRITE_TEXT_LINE(file,
                  std::string("window_end_event,window_end_time,window_length,log10_period,period,delta_loglik,") +
                  (Statistic ? "conditional_gain," : "") +
                  "p_cell,p_cell_bound,fap_window,fap_window_bound,skeleton,local_max,amplitude,amplitude_low,"
                  "amplitude_high,peak_time");
  std::string line;
  for (int32_t m = 1; m <= grid.nX; ++m) {
    // The window's first three fields are built once and reused for each of its nY rows.
    const std::string head = std::to_string(WINDOW_END(run.Scan, m)) + "," + SHORTEST(table.WindowEndTime[m - 1]) +
                             "," + SHORTEST(table.WindowLength[m - 1]) + ",";
    for (int32_t j = 1; j <= grid.nY; ++j) {
      const size_t at = GRID_CELL(grid.nX, m, j);
      line = head;
      line += SHORTEST(run.LogPeriod[j - 1]) + "," + SHORTEST(RealPeriod[at]) + "," + SHORTEST(grid.Z[at]) + ",";
      if (Statistic) line += SHORTEST((*Statistic)[at]) + ",";
      // Both probability pairs share one bKnown flag, so a cell that is not a number leaves all
      // four probability fields empty.
      line += PROBABILITY_FIELDS(verdicts.Cell[at], verdicts.bKnown[at]) + ",";
      line += PROBABILITY_FIELDS(verdicts.Window[at], verdicts.bKnown[at]) + ",";
      line += SkeletonMarks[at] ? "1," : "0,";
      line += LocalMax[at] ? "1," : "0,";
      if (fits == nullptr) {
        // Three commas leave the four amplitude and peak-time fields empty.
        line += ",,,";
      } else {
        line += SHORTEST(fits->Amplitude[at]) + "," + SHORTEST(fits->AmplitudeLow[at]) + "," +
                SHORTEST(fits->AmplitudeHigh[at]) + "," + SHORTEST(static_cast<float>(fits->PeakTime[at]));
      }
      WRITE_TEXT_LINE(file, line);
    }
  }
  CLOSE_OUTPUT(file);
}

void WRITE_LEVELS_TABLE(const std::string& Path, const std::vector<LevelRow>& Rows, bool bPerWindow) {
  OutputFile file;
  OPEN_OUTPUT(file, Path, true);
  WRITE_TEXT_LINE(file, std::string(bPerWindow ? "window_end_event," : "") +
                            "alpha,cell_level,cell_level_bound,window_level,window_level_bound,window_level_stderr");
  for (const LevelRow& row : Rows) {
    // Only the per-window table carries the window-end column, matching its header.
    std::string line = bPerWindow ? std::to_string(row.iWindowEnd) + "," : std::string();
    line += SHORTEST(row.alpha) + "," + LEVEL_FIELDS(row.Cell) + "," + LEVEL_FIELDS(row.Window) + ",";
    // A level beyond the simulations' reach has no standard error: it is unknown, inf.
    line += row.Window.bResolved ? SHORTEST(row.Window.Stderr) : std::string("inf");
    WRITE_TEXT_LINE(file, line);
  }
  CLOSE_OUTPUT(file);
}

void WRITE_PERIOD_TABLE(const std::string& Path, const StretchTable& table, const RunLayout& run,
                        const std::vector<double>& Periods, const std::vector<std::vector<PeriodRow>>& Rows) {
  OutputFile file;
  OPEN_OUTPUT(file, Path, true);
  WRITE_TEXT_LINE(file,
                  "window_end_event,window_end_time,period,delta_loglik,amplitude,amplitude_low,amplitude_high,"
                  "peak_time,p,p_bound");
  // Rows are grouped period by period and, within a period, window by window. Each Rows[k] must
  // hold at least run.Scan.nWindows rows, as TEST_PERIOD fills them.
  for (size_t k = 0; k < Periods.size(); ++k) {
    for (int32_t m = 1; m <= run.Scan.nWindows; ++m) {
      const PeriodRow& row = Rows[k][static_cast<size_t>(m - 1)];
      std::string line = std::to_string(WINDOW_END(run.Scan, m)) + "," + SHORTEST(table.WindowEndTime[m - 1]) + "," +
                         SHORTEST(Periods[k]) + ",";
      if (!row.bInRange) {
        // Six commas leave all seven fields after the period empty, from delta_loglik to p_bound.
        line += ",,,,,,";
      } else {
        line += SHORTEST(row.DeltaLogLik) + "," + SHORTEST(row.Amplitude) + "," + SHORTEST(row.AmplitudeLow) + "," +
                SHORTEST(row.AmplitudeHigh) + "," + SHORTEST(static_cast<float>(row.PeakTime)) + "," +
                PROBABILITY_FIELDS(row.p, row.bKnown);
      }
      WRITE_TEXT_LINE(file, line);
    }
  }
  CLOSE_OUTPUT(file);
}
