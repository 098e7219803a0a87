// Scans simulated windows with the very scan stage and fast engine that tolvaran uses:
// same normalisation, same period grid, same searches, so the null distribution is that
// of the method itself and not of an approximation to it.
#pragma once

#include <cstdint>

#include "progress.h"

// Catalogue holds nWindows windows of iTwindow events side by side; DeltaLogLik receives
// nWindows x nPeriods increments, window-major (period node fastest). nThreads 0 takes
// every core.
void SCAN_NULL_WINDOWS(const float* Catalogue, int32_t nWindows, int32_t iTwindow, int32_t nPeriods, int nThreads,
                       float* DeltaLogLik, Progress& progress);
