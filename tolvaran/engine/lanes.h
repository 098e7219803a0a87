// The interface between the search scheduler (scheduler.cpp) and the vector kernels
// (kernel_*.cpp): one FUNCTI evaluation, head and event sum, for up to LANES_MAX
// searches at once. The kernels know nothing of the engine above them.
#pragma once

#include <cstdint>

constexpr int LANES_MAX = 16;
// Lane masks are 32-bit words with a bit per lane.
static_assert(LANES_MAX < 32, "a lane mask must hold every lane");

struct PassLanes {
  // With tables: per event i a row of 3 nLanes doubles, for lane l y = fl((Times(i) - T0)
  // * Omega) at Rows[i * 3 nLanes + l], cos y nLanes further on, sin y 2 nLanes further on
  // (Prepare). Without (Rows null): per event a row of nLanes floats, lane l's Times(i) at
  // TimeRows[i * nLanes + l].
  const double* Rows;
  const float* TimeRows;
  int32_t nTimes;
  uint32_t Active;     // bit l set: lane l's sum is wanted (others are computed and ignored)
  const float* FI;     // the lanes' phases (FI[l] for lane l)
  double A[LANES_MAX], Omega[LANES_MAX];
  double T0[LANES_MAX];  // the start of the lane's interval
  double T[LANES_MAX];   // the float T = Times(nTimes) - T0, as FUNCTI rounds it
  double Bound[LANES_MAX];  // TERM_BOUND of the lane's amplitude
  float F[LANES_MAX];       // out: FUNCTI
  // FUNCTI_HEAD, for the lanes whose head the kernel cannot certify: the head for
  // amplitude A, phase FI, angular frequency Omega, nTimes events on an interval of
  // FUNCTI's float length T.
  float (*PlainHead)(float A, float FI, float Omega, int32_t nTimes, float T);
  int64_t nRecomputed;      // terms the pass took again with std::cos and std::log
  int64_t nPlainHeads;      // heads the pass took from PlainHead
};

// The GoldenSearch records (likelihood.h) of up to LANES_MAX lanes' phase searches, field
// by field, so that one kernel call takes every lane's GOLDEN_FEED step at once: no
// branch on the comparisons, whose outcomes no predictor can foresee. Bit l of a mask is
// lane l's iPending == 1, 2 or 3, or its bKeep1 or bKeep2.
struct GoldenLanes {
  alignas(64) float a[LANES_MAX];
  alignas(64) float b[LANES_MAX];
  alignas(64) float L[LANES_MAX];
  alignas(64) float x1[LANES_MAX];
  alignas(64) float x2[LANES_MAX];
  alignas(64) float f1[LANES_MAX];
  alignas(64) float f2[LANES_MAX];
  alignas(64) float Trial[LANES_MAX];
  uint32_t Pending1, Pending2, Pending3, Keep1, Keep2;
};

// What one instruction set's kernel offers.
struct KernelInfo {
  int nLanes;                      // lanes per pass; 1 for the portable kind
  // FUNCTI for the active lanes, head and sum; null for the portable kind, whose lanes
  // are all plain.
  void (*Pass)(PassLanes& lanes);
  // The same pass when no lane beyond the first nFewLanes is active, at a fraction of
  // the cost (the end of a scan, whose last searches leave most lanes idle).
  int nFewLanes;
  void (*PassFew)(PassLanes& lanes);
  // Fills one lane's slots of the rows for a search of angular frequency Omega, from the
  // nTimes values Td = Times(i) - T0; Work holds 3 (nTimes + 8) doubles.
  void (*Prepare)(const double* Td, int32_t nTimes, double Omega, double* Rows, int W, int lane, double* Work);
  // The kernel's cosine c of x = fl(y + FI) (from cos y and sin y of its own, and cFI,
  // sFI), term t = LOG(fma(A, c, 1)) and sine sn of y for nValues arguments (a multiple
  // of 8), for measuring their errors; x receives the argument.
  void (*Terms)(const double* y, const double* FI, const double* cFI, const double* sFI, const double* A,
                int32_t nValues, double* x, double* c, double* t, double* sn);
  // GOLDEN_FEED(record of lane l, value[l]) for every lane whose bit is set in busy, each
  // record left exactly as GOLDEN_FEED leaves it. Returns the busy lanes for which
  // GOLDEN_FEED returns false (their value was the final midpoint's).
  uint32_t (*Feed)(GoldenLanes& records, const float* value, uint32_t busy);
};

// The kernels, each in its own translation unit built for its instruction set; take one
// only where the processor runs that set.
KernelInfo KERNEL_AVX512();
KernelInfo KERNEL_AVX2();
