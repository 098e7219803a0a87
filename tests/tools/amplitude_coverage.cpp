// The coverage of ktx-report's 95 % amplitude interval, and the bias of the amplitude,
// measured on windows with a planted modulation. Run by hand:
//   amplitude_coverage [WINDOWS [EVENTS [SEED]]]    (defaults 2000, 200, 1)
// Each window holds EVENTS times of the rate 1 + A cos(2 pi t / 40) from a random start,
// normalised as the scan normalises it; it is fitted at the period 40 (the window's
// dimensionless period 40 c, as --period fits it) through the scan's search and engine,
// and its interval taken as the report takes it. For each planted A the tool prints the
// share of intervals that hold A, with its binomial standard error, and the median
// fitted amplitude.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cell_fits.h"
#include "engine.h"
#include "layout.h"
#include "random.h"

int main(int argc, char** argv) {
  const int64_t nWindows = argc > 1 ? std::atoll(argv[1]) : 2000;
  const int32_t n = argc > 2 ? std::atoi(argv[2]) : 200;
  const uint64_t iSeed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  if (nWindows < 1 || n < 10) {
    std::fprintf(stderr, "usage: amplitude_coverage [WINDOWS >= 1 [EVENTS >= 10 [SEED]]]\n");
    return 2;
  }
  const double Period = 40.0;
  std::printf("%lld windows of %d events per amplitude, period %g, seed %llu\n", static_cast<long long>(nWindows), n,
              Period, static_cast<unsigned long long>(iSeed));
  std::printf("planted A   coverage (+- s.e.)   median fitted A   median width\n");
  std::vector<float> Times(static_cast<size_t>(n)), WindowTimes(static_cast<size_t>(n));
  ProfileData data;
  for (const double A : {0.0, 0.2, 0.4, 0.6, 0.8}) {
    RandomState r;
    SEED_RANDOM(r, iSeed);
    int64_t nCover = 0;
    std::vector<float> Fitted, Width;
    for (int64_t k = 0; k < nWindows; ++k) {
      // Thinning from a random start within the cycle.
      double t = UNIFORM(r) * Period;
      for (int32_t i = 0; i < n;) {
        t += -std::log(1.0 - UNIFORM(r)) / (1.0 + A);
        if (UNIFORM(r) * (1.0 + A) < 1.0 + A * std::cos(2.0 * M_PI * t / Period)) Times[i++] = static_cast<float>(t);
      }
      const ScanLayout whole = MAKE_SCAN_LAYOUT(n, 2, n, n);
      const double P = Period * STRETCH_FACTOR(whole, static_cast<float>(static_cast<double>(Times[n - 1]) - Times[0]));
      const ScanLayout one = MAKE_FIXED_PERIOD_LAYOUT(n, n, n, P);
      float D = 0.0f, AHat = 0.0f, FI = 0.0f, Low = 0.0f, High = 0.0f;
      SEARCH_FAST_FIT(one, Times.data(), &D, &AHat, &FI, nullptr, ENGINE_BEST(), 1);
      NORMALISE_WINDOW(one, Times.data(), 1, WindowTimes.data());
      START_PROFILE(NODE_OMEGA(one, 1), n, WindowTimes.data(), data);
      AMPLITUDE_INTERVAL(data, AHat, FI, D, Low, High);
      if (Low <= A && A <= High) ++nCover;
      Fitted.push_back(AHat);
      Width.push_back(High - Low);
    }
    std::sort(Fitted.begin(), Fitted.end());
    std::sort(Width.begin(), Width.end());
    const double c = static_cast<double>(nCover) / static_cast<double>(nWindows);
    std::printf("%-11.1f %.3f +- %.3f        %.3f             %.3f\n", A, c, std::sqrt(c * (1.0 - c) / nWindows),
                Fitted[Fitted.size() / 2], Width[Width.size() / 2]);
    std::fflush(stdout);
  }
  return 0;
}
