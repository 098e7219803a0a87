// The interface between the moment engine's scheduler (moment_engine.cpp) and its
// vector kernels (moment_kernel_*.cpp): one evaluation of the series for up to
// MOMENT_LANES searches at once, and the per-window work (sines and cosines of the
// events, their powers' sums). Every kernel forms every value by the same operations
// in the same order, without fused multiply-adds, so all kinds give the same doubles;
// the instruction set only changes how many lanes one instruction takes.
#pragma once

#include <cstdint>

#include "engine.h"
#include "lanes.h"

constexpr int MOMENT_LANES = 16;

// An evaluation of the series over a window of nTimes events lies within
// MOMENT_AGREEMENT(nTimes) max(1, |value|) of FUNCTI's: FUNCTI's float chain rounds once
// per event, and the largest difference measured grows with the window, to about 0.6 of
// a unit of the float's last place (2^-24) per event at 1,000 events (README.md). The
// margin takes two units per event, and at least 2e-5.
inline double MOMENT_AGREEMENT(int32_t nTimes) {
  const double perEvents = static_cast<double>(nTimes) * 0x1p-23;
  return perEvents > 2.0e-5 ? perEvents : 2.0e-5;
}
// The margin of a single value v: MOMENT_AGREEMENT(nTimes) max(1, |v|) from 1 up, and
// MOMENT_AGREEMENT(nTimes) sqrt(|v|) below (at least a tenth of it). The chain's rounding
// grows with its partial sums, and the differences measured below 1 fall as the square
// root of the value: divided by sqrt(max(|v|, 0.01)), the largest is 7.5e-6 at 200 events
// and 4.1e-5 at 1,000, as near 1 (README.md).
inline double MOMENT_MARGIN(double v, int32_t nTimes) {
  const double a = v < 0.0 ? -v : v;
  return MOMENT_AGREEMENT(nTimes) * (a >= 1.0 ? a : __builtin_sqrt(a > 0.01 ? a : 0.01));
}
// Brackets at least this wide (a share of the searched interval) take a near tie as a
// possible turn to another maximum.
constexpr double MOMENT_TIE_REACH = 1.0e-2;
// Once a golden-section bracket (amplitude or phase) is at most this share of its searched
// interval wide and holds a maximum inside (its kept interior value at least both ends'),
// the search ends there: one evaluation at the vertex of the parabola through the three
// points takes the place of the remaining golden steps (about 20 of each search's 36 or
// 31 evaluations), and its result is the larger of that value and the kept one. Those
// steps would compare values within the float chain's rounding of each other and end
// anywhere on the bracket's top; the vertex lies within a few L^2 of the maximum.
constexpr double MOMENT_FINISH_REACH = 1.0e-3;
// A search's turns: a leading 1, then a bit for each step it took while its bracket was
// at least MOMENT_TIE_REACH wide, 1 where the step kept the bracket's right part. They
// decide which of the phase's maxima a phase search ends at.
constexpr uint32_t TURNS_START = 1;

// The per-event work takes the events in blocks of this many (arrays padded with zeros).
constexpr int32_t MOMENT_EVENT_BLOCK = 16;

// One pass over the lanes. Coefficients are lane-major: term k (from 0) of lane l at
// Alpha[k * MOMENT_LANES + l]; every lane's coefficients beyond its own terms are 0, so
// that a lane's value does not depend on the other lanes' term counts.
struct MomentLanes {
  alignas(64) double A[MOMENT_LANES];
  alignas(64) double N[MOMENT_LANES];         // the window's event count
  alignas(64) double InvOmegaT[MOMENT_LANES];  // 1 / (Omega T)
  alignas(64) double CosEnd[MOMENT_LANES];    // cos and sin of T Omega
  alignas(64) double SinEnd[MOMENT_LANES];
  alignas(64) double Base[MOMENT_LANES];      // n log((1 + s) / 2), 0 for a plain lane
  alignas(64) double FI[MOMENT_LANES];
  const double* Alpha = nullptr;
  const double* Beta = nullptr;
  // Terms the pass takes for each group of 8 lanes: at least the most of its lanes'.
  int32_t nTerms[MOMENT_LANES / 8] = {};
  // Out: the value, rounded to float as FUNCTI's, and the parts a plain lane needs.
  alignas(64) float F[MOMENT_LANES];
  alignas(64) double Head[MOMENT_LANES];  // n log(T / Lambda)
  alignas(64) double CosFI[MOMENT_LANES];
  alignas(64) double SinFI[MOMENT_LANES];
};

// What the engine watches in its lanes' phase searches: the values at each bracket's
// ends where known (not a number while an end is the searched interval's own), and a
// step's bracket and compared values before it.
struct PhaseWatch {
  float Agree = 2.0e-5f;  // MOMENT_AGREEMENT of the window
  alignas(64) float FA[MOMENT_LANES];
  alignas(64) float FB[MOMENT_LANES];
  alignas(64) float a[MOMENT_LANES];
  alignas(64) float b[MOMENT_LANES];
  alignas(64) float f1[MOMENT_LANES];
  alignas(64) float f2[MOMENT_LANES];
  alignas(64) uint32_t Turns[MOMENT_LANES];  // each phase search's turns so far
};

struct MomentKernel {
  // F (and Head, CosFI, SinFI) for every lane of the pass.
  void (*Pass)(MomentLanes& lanes);
  // Cos[j], Sin[j] of y_j = Times[j] Omega for j < n (a multiple of MOMENT_EVENT_BLOCK);
  // arguments beyond the polynomials' reach are left to the caller (returns false).
  bool (*SinCos)(const float* Times, int32_t n, double Omega, double* Cos, double* Sin);
  // The moments kFrom + 1 .. kTo (1-based) of n events (a multiple of
  // MOMENT_EVENT_BLOCK; padding zero): PowRe + i PowIm holds exp(i kFrom y_j) on entry
  // (anything when kFrom is 0) and exp(i kTo y_j) on return; C[k - 1] + i S[k - 1] = M_k.
  void (*Moments)(const double* Cos, const double* Sin, double* PowRe, double* PowIm, int32_t n, int32_t kFrom,
                  int32_t kTo, double* C, double* S);
  // y[j] = log(x[j]) for j < n (a multiple of 8); x that is not a positive normal number
  // gets std::log's value.
  void (*Logs)(const double* x, double* y, int32_t n);
  // Before every lane's phase step that takes value[l] (GOLDEN_FEED's): the lanes whose
  // step compares two values near a tie (within watch.Agree max(1, |f|) of each
  // other) while the bracket is at least MOMENT_TIE_REACH of the phase interval wide, and
  // no end's value lies below the higher of the two (within the same margin) or an end's
  // value is unknown: the other branch may lead to another maximum. Keeps the step's
  // bracket and values in watch.
  uint32_t (*Ties)(const GoldenLanes& g, const float* value, PhaseWatch& watch);
  // After the step: an end that moved takes the value of the interior point it moved to,
  // and a wide step adds its turn. Returns the lanes whose bracket is now narrower than
  // MOMENT_FINISH_REACH of the phase interval.
  uint32_t (*MoveEnds)(const GoldenLanes& g, PhaseWatch& watch);
};

// The moment kernel of an engine kind (the kinds' table, dispatch.h); a kind the
// processor does not run gets the portable one.
MomentKernel MOMENT_KERNEL_OF(EngineKind kind);

// The kernels, each in its own translation unit built for its instruction set.
MomentKernel MOMENT_KERNEL_PORTABLE();
MomentKernel MOMENT_KERNEL_AVX2();
MomentKernel MOMENT_KERNEL_AVX512();
