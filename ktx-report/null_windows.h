// The simulated windows of the two null models, laid side by side as one catalogue: the
// k-th window of a batch holds events k * iTwindow .. (k + 1) * iTwindow - 1, so a scan
// with a shift of iTwindow takes each window on its own and normalises it on its own
// (first event at 0, last at iTwindow). The windows do not continue one another: each
// starts afresh near time 0, which keeps its times as fine-grained in float as the
// window itself needs however many windows a batch holds.
#pragma once

#include <cstdint>
#include <vector>

// Poisson null: in each window the events of a homogeneous Poisson process given their
// count, that is iTwindow independent uniform times, sorted. Window k of the batch is
// simulation iFirst + k of the run, drawn from that simulation's own stream.
void MAKE_POISSON_WINDOWS(uint64_t iSeed, int64_t iFirst, int32_t nWindows, int32_t iTwindow, float* Catalogue,
                          std::vector<double>& Work);

// Intervals null: surrogates of one observed window (WindowTimes, iTwindow times): its
// inter-event intervals in a random order, summed from 0. Surrogate k of the batch is
// surrogate iFirst + k of observed window iWindow, drawn from its own stream.
void MAKE_INTERVAL_SURROGATES(uint64_t iSeed, int64_t iWindow, int64_t nPerWindow, int64_t iFirst,
                              int32_t nWindows, int32_t iTwindow, const float* WindowTimes, float* Catalogue,
                              std::vector<double>& Work);
