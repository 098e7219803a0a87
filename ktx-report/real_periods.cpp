#include "real_periods.h"

#include <cmath>

#include "faults.h"
#include "render.h"

namespace {

// A curve file's period and the table's differ by the six-digit rounding of the
// coefficient and of the period: a few parts in a million. A file that differs by more
// is a curve of another run.
constexpr double CURVE_AGREEMENT = 2.0e-5;

bool PERIODS_FROM_CURVES(const std::string& CurveDir, const RunLayout& run, const std::vector<float>& Formula,
                         std::vector<float>& RealPeriod, std::string& why) {
  const int32_t nX = run.Scan.nWindows, nY = run.Scan.nPeriods;
  std::vector<float> Periods;
  for (int32_t m = 1; m <= nX; ++m) {
    const std::string Path = CurveDir + "/" + CURVE_FILE_NAME(WINDOW_END(run.Scan, m));
    if (!READ_CURVE_PERIODS(Path, nY, Periods)) {
      why = "\"" + Path + "\" is missing or does not hold " + std::to_string(nY) + " lines";
      return false;
    }
    for (int32_t j = 1; j <= nY; ++j) {
      const size_t at = GRID_CELL(nX, m, j);
      const double a = Periods[j - 1], b = Formula[at];
      // A window of infinite coefficient has period 0 in both; NaN agrees with nothing.
      if (!(a == b || std::fabs(a - b) <= CURVE_AGREEMENT * std::fabs(b))) {
        why = "\"" + Path + "\" is not of this run (line " + std::to_string(j) + ")";
        return false;
      }
      RealPeriod[at] = Periods[j - 1];
    }
  }
  return true;
}

}  // namespace

void FIND_REAL_PERIODS(const std::string& CurveDir, const RunLayout& run, const StretchTable& table,
                       std::vector<float>& RealPeriod) {
  const int32_t nX = run.Scan.nWindows, nY = run.Scan.nPeriods;
  std::vector<float> Formula(static_cast<size_t>(nX) * nY);
  for (int32_t j = 1; j <= nY; ++j) {
    for (int32_t m = 1; m <= nX; ++m) {
      Formula[GRID_CELL(nX, m, j)] = REAL_PERIOD(run.LogPeriod[j - 1], table.StretchCoeff[m - 1]);
    }
  }
  RealPeriod = Formula;
  std::string why;
  if (PERIODS_FROM_CURVES(CurveDir, run, Formula, RealPeriod, why)) return;
  RealPeriod = Formula;
  REPORT_NOTE("periods computed from the stretch table's six-digit coefficients, as merrowin computes them, "
              "not taken from the curve files: " + why);
}
