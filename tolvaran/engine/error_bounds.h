// The vector kernels' domain, from their error bounds (error_bounds.cpp); the lane bound
// itself, TERM_BOUND, is declared in engine_probe.h, where the tools measure it.
#pragma once

// How far a search's arguments (Times(i) - T0) * Omega reach from 0, given TdMax =
// max |Times(i) - T0| (not a number if any time is not finite), widened for the rounding;
// not a number, or infinite, where they are not all finite.
double LANE_REACH(double Omega, double TdMax);

// Whether a lane of the given reach may take the vector kernel at amplitude A and phase
// FI: amplitude in [0, 1 - 2^-23] (so that 1 + A cos stays above 2^-24), every argument
// (Times(i) - T0) * Omega + FI within 2^24.
bool LANE_FAST(double A, double FI, double Reach);
