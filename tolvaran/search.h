// The question the scan asks of a search engine: DeltaLogLik for every window and
// period node of a layout. The plain engine here calls FIND_AFI once per pair in scan
// order; the fast engine (engine/) answers the same question and must give the same
// floats.
#pragma once

#include <cstdint>
#include <functional>

#include "layout.h"

// Told, from the calling thread and in scan order (window m ascending, period node p
// ascending within it, both counted from 1), that the search (m, p) and all before it
// are done. It may throw; the engine then stops and passes the exception on.
typedef std::function<void(int32_t m, int32_t p)> ScanProgress;

// Fills DeltaLogLik[RESULT_SLOT(layout, m, p)] for every pair of the layout, from the
// event times, and calls progress (when set) after each pair, in scan order. An engine
// takes its own work storage; a shortage ends the program, naming that storage.
typedef std::function<void(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik,
                           const ScanProgress& progress)>
    SearchEngine;

// Fills WindowTimes with the normalised times of window m: the times less the first
// one, rounded to float, then scaled by c = iTwindow / (last less first) and rounded
// again. Returns c, unrounded.
double NORMALISE_WINDOW(const ScanLayout& layout, const float* EventTimes, int64_t m, float* WindowTimes);

// The plain engine: one FIND_AFI per (window, period node) in scan order.
void SEARCH_REFERENCE(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik,
                      const ScanProgress& progress);
// The same, also keeping at each result's slot the A and FI that FIND_AFI leaves (the
// final amplitude and phase, where the DeltaLogLik was evaluated) in Amplitude and Phase,
// either of which may be null.
void SEARCH_REFERENCE_FIT(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik, float* Amplitude,
                          float* Phase, const ScanProgress& progress);
