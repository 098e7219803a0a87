// The three questions that set up the moving-window scan.
#pragma once

#include <cstdint>

#include "scan_parameters.h"

// Asks, each until its answer is acceptable by the rules of scan_parameters.h: the
// number of period values, the window length in events and the shift.
void ASK_SCAN_PARAMETERS(int32_t nMoments, ScanParameters& parameters);
