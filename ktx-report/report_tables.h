// The report's two tables, comma-separated with a header row, every line ending in
// CR LF like every output of this system.
#pragma once

#include <string>
#include <vector>

#include "cell_fits.h"
#include "period_test.h"
#include "run_files.h"
#include "run_layout.h"
#include "significance.h"

// KTX_Report.csv: one row per grid cell, window by window, within a window by ascending
// period: window_end_event, window_end_time, window_length, log10_period, period,
// delta_loglik, p_cell, p_cell_bound, fap_window, fap_window_bound, skeleton, local_max,
// amplitude, amplitude_low, amplitude_high, peak_time. The last four are empty when fits
// is null (no event file). With a Statistic (the clustered null's conditional gain, laid
// out as the grid's Z) a column conditional_gain follows delta_loglik, and the
// probabilities are for it.
void WRITE_REPORT_TABLE(const std::string& Path, const Grid& grid, const StretchTable& table,
                        const RunLayout& run, const std::vector<float>& RealPeriod, const CellVerdicts& verdicts,
                        const std::vector<uint8_t>& SkeletonMarks, const std::vector<uint8_t>& LocalMax,
                        const CellFits* fits, const std::vector<float>* Statistic = nullptr);

// KTX_Levels.csv: alpha, cell_level, cell_level_bound, window_level, window_level_bound,
// window_level_stderr (inf for a level the simulations cannot resolve), one row per
// alpha; with levels per window (the intervals null) a first column window_end_event
// and one row per window and alpha.
void WRITE_LEVELS_TABLE(const std::string& Path, const std::vector<LevelRow>& Rows, bool bPerWindow);

// KTX_Period.csv: one row per window and chosen period, period by period in the order
// given: window_end_event, window_end_time, period, delta_loglik, amplitude,
// amplitude_low, amplitude_high, peak_time, p, p_bound. A period outside a window's range
// leaves that row's fields after the period empty.
void WRITE_PERIOD_TABLE(const std::string& Path, const StretchTable& table, const RunLayout& run,
                        const std::vector<double>& Periods, const std::vector<std::vector<PeriodRow>>& Rows);
