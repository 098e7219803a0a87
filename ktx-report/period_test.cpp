#include "period_test.h"

#include <algorithm>
#include <cmath>

#include "cell_fits.h"
#include "engine.h"
#include "report_fields.h"
#include "scan.h"
#include "simulate.h"

double WINDOW_PERIOD(const ScanLayout& scan, const float* EventTimes, int64_t m, double T) {
  return T * STRETCH_FACTOR(scan, WINDOW_LENGTH(scan, EventTimes, m));
}

void TEST_PERIOD(double T, const ScanLayout& scan, const std::vector<float>& EventTimes, const ReportOptions& options,
                 const SearchEngine& engine, std::vector<PeriodRow>& Rows, Progress& progress) {
  const int32_t n = scan.iTwindow;
  Rows.assign(static_cast<size_t>(scan.nWindows), PeriodRow());
  std::vector<float> WindowTimes(static_cast<size_t>(n)), Cells, Sorted;
  ProfileData data;
  for (int64_t m = 1; m <= scan.nWindows; ++m) {
    PeriodRow& row = Rows[static_cast<size_t>(m - 1)];
    const double P = WINDOW_PERIOD(scan, EventTimes.data(), m, T);
    row.bInRange = P >= 1.0 && P <= static_cast<double>(n);
    if (!row.bInRange) continue;
    // The window alone, searched at its own dimensionless period.
    const float* Window = EventTimes.data() + WINDOW_FIRST(scan, m);
    const ScanLayout one = MAKE_FIXED_PERIOD_LAYOUT(n, n, n, P);
    float FI = 0.0f;
    SEARCH_FAST_FIT(one, Window, &row.DeltaLogLik, &row.Amplitude, &FI, nullptr, ENGINE_BEST(), 1);
    const double c = NORMALISE_WINDOW(one, Window, 1, WindowTimes.data());
    const float Omega = NODE_OMEGA(one, 1);
    START_PROFILE(Omega, n, WindowTimes.data(), data);
    AMPLITUDE_INTERVAL(data, row.Amplitude, FI, row.DeltaLogLik, row.AmplitudeLow, row.AmplitudeHigh);
    row.PeakTime = PEAK_TIME(Window[0], c, WindowTimes[n - 1], Omega, FI);

    // The null of this window at the same dimensionless period.
    if (options.iNull == NULL_INTERVALS) {
      SIMULATE_INTERVALS_NULL(options.iSeed, m - 1, options.nSimulations, Window, n, 1, engine, Cells, progress, P);
    } else {
      SIMULATE_POISSON_NULL(options.iSeed, options.nSimulations, n, 1, engine, Cells, progress, P);
    }
    Sorted.clear();
    for (const float v : Cells) {
      if (!std::isnan(v)) Sorted.push_back(v);
    }
    std::sort(Sorted.begin(), Sorted.end());
    row.bKnown = PROBABILITY_OF_REACHING(Sorted, row.DeltaLogLik, row.p);
  }
}

std::string PERIOD_SUMMARY_LINE(double T, const std::vector<PeriodRow>& Rows, const std::vector<double>& Alphas) {
  int64_t nTested = 0;
  std::vector<float> Amplitudes;
  std::vector<int64_t> nReach(Alphas.size(), 0);
  for (const PeriodRow& row : Rows) {
    if (!row.bInRange) continue;
    ++nTested;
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
    const double median = k % 2 == 1 ? Amplitudes[k / 2] : 0.5 * (Amplitudes[k / 2 - 1] + Amplitudes[k / 2]);
    t += "; median amplitude " + ROUNDED(median, 3);
  }
  return t + ".\n";
}
