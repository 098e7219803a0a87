/*
 * The plain search engine. For each window in turn, it shifts the event times to start at zero and
 * rescales them so the window spans iTwindow units. It then calls FIND_AFI on those times for
 * every period node and stores the F it leaves at the pair's result slot, with amplitude and phase
 * on request. One scratch buffer of iTwindow floats is reused for every window.
 */
#include "search.h"

#include <vector>

#include "likelihood.h"
#include "storage.h"

// The subtraction is done in double and rounded to float before c is taken, and c then scales
// those rounded floats. Any engine that must give the same floats has to round at these same two
// steps. Example: times 100.0, 100.5 and 102.0 with iTwindow 3 give 0, 0.5 and 2.0, so c = 1.5 and
// the normalised times are 0, 0.75 and 3.0.
double NORMALISE_WINDOW(const ScanLayout& layout, const float* EventTimes, int64_t m, float* WindowTimes) {
  const float* Times = EventTimes + WINDOW_FIRST(layout, m);
  const int32_t n = layout.iTwindow;
  const double t0 = Times[0];
  for (int32_t j = 0; j < n; ++j) {
    WindowTimes[j] = static_cast<float>(static_cast<double>(Times[j]) - t0);
  }
  // WindowTimes[n - 1] is the rounded length. A zero length would give an infinite c, which the
  // window-length check rules out before any scan runs.
  const double c = STRETCH_FACTOR(layout, WindowTimes[n - 1]);
  for (int32_t j = 0; j < n; ++j) {
    WindowTimes[j] = static_cast<float>(c * static_cast<double>(WindowTimes[j]));
  }
  return c;
}

void SEARCH_REFERENCE(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik,
                      const ScanProgress& progress) {
  SEARCH_REFERENCE_FIT(layout, EventTimes, DeltaLogLik, nullptr, nullptr, progress);
}

void SEARCH_REFERENCE_FIT(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik, float* Amplitude,
                          float* Phase, const ScanProgress& progress) {
  std::vector<float> WindowTimes;
  TAKE_STORAGE(WindowTimes, static_cast<uint64_t>(layout.iTwindow), "the normalised times of a window");
  for (int64_t m = 1; m <= layout.nWindows; ++m) {
    NORMALISE_WINDOW(layout, EventTimes, m, WindowTimes.data());
    for (int64_t p = 1; p <= layout.nPeriods; ++p) {
      // A, FI and F start at zero for every pair, so nothing from the previous node carries over.
      float A = 0.0f, FI = 0.0f, F = 0.0f;
      FIND_AFI(NODE_OMEGA(layout, p), A, FI, F, layout.iTwindow, WindowTimes.data(), 0.0f);
      const int64_t slot = RESULT_SLOT(layout, m, p);
      DeltaLogLik[slot] = F;
      if (Amplitude != nullptr) Amplitude[slot] = A;
      if (Phase != nullptr) Phase[slot] = FI;
      // If progress throws, the exception leaves here and every slot after this pair stays
      // unwritten.
      if (progress) progress(static_cast<int32_t>(m), static_cast<int32_t>(p));
    }
  }
}
