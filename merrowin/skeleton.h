// The skeleton: for every window, the local maxima of DeltaLogLik over period that
// reach the threshold, with their periods in real time units, in "KTX_Skeleton.dat".
#pragma once

#include <vector>

#include "run_files.h"

// Writes "KTX_Skeleton.dat": one line per local maximum, window by window and within a
// window by ascending period. A maximum whose window label is not whole is reported
// with the pause; the lines before it stay in the file.
void WRITE_SKELETON(const Grid& grid, const std::vector<float>& StretchCoeff, float Threshold);
