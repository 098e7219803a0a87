/*
 * Tests each window of a scan at one real period T. It turns T into each window's own
 * dimensionless period, fits that window alone at that period for its increment, amplitude
 * interval and peak time, and then scores the result against null cells simulated at the same
 * period. For the Poisson and intervals nulls, each window's cells are simulated inside the loop;
 * on the moment engine they are then refined by the exact engine before p is taken. For the
 * clustered null, the in-range periods are collected, and JUDGE_CLUSTERED scores every window at
 * once after the loop. PERIOD_SUMMARY_LINE condenses the rows into one line of the summary.
 */
#include "period_test.h"

#include <algorithm>
#include <cmath>

#include "cell_fits.h"
#include "clustered_null.h"
#include "engine.h"
#include "null_refinement.h"
#include "null_scan.h"
#include "report_fields.h"
#include "scan.h"
#include "simulate.h"

// By the header's rule the stretch factor is events per unit of real time, so the product is T in
// events: a window of 1000 events spanning 10 units has factor 100, and T = 0.5 becomes period 50.
double WINDOW_PERIOD(const ScanLayout& scan, const float* EventTimes, int64_t m, double T) {
  return T * STRETCH_FACTOR(scan, WINDOW_LENGTH(scan, EventTimes, m));
}

namespace {

// The probability of reaching v among the values that are numbers.
bool PROBABILITY_AMONG(std::vector<float> Values, float v, Probability& p) {
  // NaN cells are dropped before sorting, since NaN breaks std::sort's ordering; they count
  // neither as simulations nor as reaching v. Values is a copy, so the caller's cells stay as they
  // were.
  Values.erase(std::remove_if(Values.begin(), Values.end(), [](float x) { return std::isnan(x); }), Values.end());
  std::sort(Values.begin(), Values.end());
  return PROBABILITY_OF_REACHING(Values, v, p);
}

// The clustered null at every window's period at once: the observed conditional gains
// and one simulation scored at all those periods, each window judged at its own.
bool JUDGE_CLUSTERED(const ScanLayout& scan, const ReportOptions& options, const ClusteredInputs& in,
                     const std::vector<double>& WindowPeriod, std::vector<PeriodRow>& Rows, Progress& progress,
                     std::string& reason) {
  std::vector<double> Periods;
  // Index maps window k to its slot j in Periods, or -1 when it is out of range. With windows 0
  // and 2 in range, Index is {0, -1, 1} and Periods holds two values.
  std::vector<int64_t> Index(Rows.size(), -1);
  for (size_t k = 0; k < Rows.size(); ++k) {
    if (!Rows[k].bInRange) continue;
    Index[k] = static_cast<int64_t>(Periods.size());
    Periods.push_back(WindowPeriod[k]);
  }
  // No window is in range, so there is nothing to simulate; every row keeps bKnown false.
  if (Periods.empty()) return true;
  std::vector<float> Z, Cells;
  // Z holds the gain of every window at every collected period, although each window is judged at
  // its own period only.
  OBSERVED_CONDITIONAL_GAINS(*in.Model, *in.Times, *in.Magnitudes, scan.nWindows, scan.iTwindow, scan.iTshift, Periods,
                             Z);
  // A single simulated set is scored at all nP periods. A runaway cascade ends the whole test with
  // the reason from the simulation.
  if (!SIMULATE_CLUSTERED_NULL(*in.Model, *in.Magnitudes, options.iSeed, options.nSimulations, scan.iTwindow, Periods,
                               options.nThreads, Cells, progress, reason)) {
    return false;
  }
  const size_t nP = Periods.size();
  std::vector<float> Column(static_cast<size_t>(options.nSimulations));
  for (size_t k = 0; k < Rows.size(); ++k) {
    if (Index[k] < 0) continue;
    const size_t j = static_cast<size_t>(Index[k]);
    // Cells is simulation-major: simulation i's nP scores lie together, so period j strides by nP.
    // With nP = 3 and j = 1, the column is read from indices 1, 4, 7 and so on.
    for (int64_t i = 0; i < options.nSimulations; ++i) Column[static_cast<size_t>(i)] = Cells[static_cast<size_t>(i) * nP + j];
    // Window k's gain at its own period: period j of the observed gains, laid out as a grid.
    Rows[k].bKnown = PROBABILITY_AMONG(Column, Z[j * Rows.size() + k], Rows[k].p);
  }
  return true;
}

}  // namespace

bool TEST_PERIOD(double T, const ScanLayout& scan, const std::vector<float>& EventTimes, const ReportOptions& options,
                 const SearchEngine& engine, const ClusteredInputs& clustered, std::vector<PeriodRow>& Rows,
                 Progress& progress, std::string& reason) {
  const int32_t n = scan.iTwindow;
  // The rows are reset so that any window skipped below keeps bInRange and bKnown false.
  Rows.assign(static_cast<size_t>(scan.nWindows), PeriodRow());
  std::vector<float> WindowTimes(static_cast<size_t>(n)), Cells;
  // Every window's period is kept, even out of range, because JUDGE_CLUSTERED indexes this vector
  // by window.
  std::vector<double> WindowPeriod(static_cast<size_t>(scan.nWindows), 0.0);
  ProfileData data;
  for (int64_t m = 1; m <= scan.nWindows; ++m) {
    PeriodRow& row = Rows[static_cast<size_t>(m - 1)];
    const double P = WINDOW_PERIOD(scan, EventTimes.data(), m, T);
    WindowPeriod[static_cast<size_t>(m - 1)] = P;
    // The range runs from one event spacing to the window length: with n = 100, P = 0.8 or P = 150
    // leaves the row untested.
    row.bInRange = P >= 1.0 && P <= static_cast<double>(n);
    if (!row.bInRange) continue;
    // The window alone, searched at its own dimensionless period.
    const float* Window = EventTimes.data() + WINDOW_FIRST(scan, m);
    // A layout of a single window of n events, holding only period P, lets the scan's own search
    // run on this window alone.
    const ScanLayout one = MAKE_FIXED_PERIOD_LAYOUT(n, n, n, P);
    float FI = 0.0f;
    // FI from this fit feeds both the profile interval and the peak time below.
    SEARCH_FAST_FIT(one, Window, &row.DeltaLogLik, &row.Amplitude, &FI, nullptr, ENGINE_BEST(), 1);
    const double c = NORMALISE_WINDOW(one, Window, 1, WindowTimes.data());
    const float Omega = NODE_OMEGA(one, 1);
    START_PROFILE(Omega, n, WindowTimes.data(), data);
    AMPLITUDE_INTERVAL(data, row.Amplitude, FI, row.DeltaLogLik, row.AmplitudeLow, row.AmplitudeHigh);
    row.PeakTime = PEAK_TIME(Window[0], c, WindowTimes[n - 1], Omega, FI);

    // The null of this window at the same dimensionless period (the clustered null's for
    // every window at once, below).
    if (options.iNull == NULL_CLUSTERED) continue;
    if (options.iNull == NULL_INTERVALS) {
      // The intervals null builds its windows from this window's own events and index m - 1; the
      // Poisson null needs only n.
      SIMULATE_INTERVALS_NULL(options.iSeed, m - 1, options.nSimulations, Window, n, 1, engine, Cells, progress, P);
    } else {
      SIMULATE_POISSON_NULL(options.iSeed, options.nSimulations, n, 1, engine, Cells, progress, P);
    }
    if (!options.bExact) {
      // The cells that decide the window's p, as the exact engine gives them.
      const MakeWindow make = options.iNull == NULL_INTERVALS
                                  ? INTERVALS_NULL_WINDOW(options.iSeed, m - 1, options.nSimulations, Window, n)
                                  : POISSON_NULL_WINDOW(options.iSeed, n);
      // A default Progress is not shown, so the refinement writes nothing over the outer progress
      // line.
      Progress quiet;
      REFINE_NULL_CELLS(make, options.nSimulations, n, 1, &row.DeltaLogLik, 1, options.nThreads,
                        Cells, quiet, P);
    }
    row.bKnown = PROBABILITY_AMONG(Cells, row.DeltaLogLik, row.p);
  }
  // Under the clustered null this replaces every in-range row's p, which is still unset at this
  // point.
  if (options.iNull == NULL_CLUSTERED) return JUDGE_CLUSTERED(scan, options, clustered, WindowPeriod, Rows, progress, reason);
  return true;
}

std::string PERIOD_SUMMARY_LINE(double T, const std::vector<PeriodRow>& Rows, const std::vector<double>& Alphas) {
  int64_t nTested = 0;
  std::vector<float> Amplitudes;
  // nReach[a] counts the windows whose known p is at most Alphas[a]. A bound p counts at its bound
  // value.
  std::vector<int64_t> nReach(Alphas.size(), 0);
  for (const PeriodRow& row : Rows) {
    if (!row.bInRange) continue;
    ++nTested;
    // NaN amplitudes are left out of the median but still count as tested.
    if (!std::isnan(row.Amplitude)) Amplitudes.push_back(row.Amplitude);
    for (size_t a = 0; a < Alphas.size(); ++a) {
      if (row.bKnown && row.p.p <= Alphas[a]) ++nReach[a];
    }
  }
  std::string t = "Period " + ROUNDED(T, 6) + ": " + std::to_string(nTested) + " of " + std::to_string(Rows.size()) +
                  " windows tested";
  if (nTested < static_cast<int64_t>(Rows.size())) t += " (the others outside their range)";
  for (size_t a = 0; a < Alphas.size(); ++a) {
    t += std::string(a == 0 ? "; " : ", ") + "p <= " + ROUNDED(Alphas[a], 6) + " in " + std::to_string(nReach[a]);
  }
  if (!Amplitudes.empty()) {
    std::sort(Amplitudes.begin(), Amplitudes.end());
    const size_t k = Amplitudes.size();
    // With an even count the median is the mean of the two middle values: for four amplitudes, the
    // mean of [1] and [2].
    const double median = k % 2 == 1 ? Amplitudes[k / 2] : 0.5 * (Amplitudes[k / 2 - 1] + Amplitudes[k / 2]);
    t += "; median amplitude " + ROUNDED(median, 3);
  }
  return t + ".\n";
}
