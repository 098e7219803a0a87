#include "null_windows.h"

#include <algorithm>

#include "random.h"

void MAKE_POISSON_WINDOWS(uint64_t iSeed, int64_t iFirst, int32_t nWindows, int32_t iTwindow, float* Catalogue,
                          std::vector<double>& Work) {
  Work.resize(static_cast<size_t>(iTwindow));
  for (int32_t k = 0; k < nWindows; ++k) {
    RandomState r;
    SEED_WINDOW_STREAM(r, iSeed, static_cast<uint64_t>(iFirst + k));
    float* Times = Catalogue + static_cast<int64_t>(k) * iTwindow;
    // A window whose first and last times coincide has no length to normalise; it is
    // drawn again from the same stream (a chance of about iTwindow^2 / 2^53).
    do {
      for (double& u : Work) u = UNIFORM(r);
      std::sort(Work.begin(), Work.end());
      for (int32_t i = 0; i < iTwindow; ++i) {
        Times[i] = static_cast<float>(Work[i] * static_cast<double>(iTwindow));
      }
    } while (!(Times[iTwindow - 1] > Times[0]));
  }
}

void MAKE_INTERVAL_SURROGATES(uint64_t iSeed, int64_t iWindow, int64_t nPerWindow, int64_t iFirst,
                              int32_t nWindows, int32_t iTwindow, const float* WindowTimes, float* Catalogue,
                              std::vector<double>& Work) {
  const int32_t nIntervals = iTwindow - 1;
  Work.resize(static_cast<size_t>(nIntervals));
  for (int32_t k = 0; k < nWindows; ++k) {
    RandomState r;
    // Streams of window 0 come first, then those of window 1, and so on.
    SEED_WINDOW_STREAM(r, iSeed, static_cast<uint64_t>(iWindow * nPerWindow + iFirst + k));
    // The intervals of the observed window, exact in double, shuffled (Fisher-Yates).
    for (int32_t i = 0; i < nIntervals; ++i) {
      Work[i] = static_cast<double>(WindowTimes[i + 1]) - static_cast<double>(WindowTimes[i]);
    }
    for (int32_t i = nIntervals - 1; i > 0; --i) {
      const int32_t j = static_cast<int32_t>(UNIFORM_BELOW(r, static_cast<uint64_t>(i) + 1));
      std::swap(Work[i], Work[j]);
    }
    float* Times = Catalogue + static_cast<int64_t>(k) * iTwindow;
    double t = 0.0;
    Times[0] = 0.0f;
    for (int32_t i = 0; i < nIntervals; ++i) {
      t += Work[i];
      Times[i + 1] = static_cast<float>(t);
    }
  }
}
