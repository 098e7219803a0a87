// The vector kernels' error bounds: their derivation, and the arithmetic that turns it
// into each lane's bound B' (TERM_BOUND) and the kernels' domain (LANE_REACH, LANE_FAST).
// What the kernels compute is described in kernel_body.h.
//
// COS(y) and SIN(y), |y| <= 2^24 (LANE_FAST keeps every lane inside):
//   k  = RN(y * INV_PI)          one fused multiply-add of 1.5 * 2^52, which rounds the
//                                exact product to an integer (|k| < 2^23)
//   r1 = y - k * PI1             one fused rounding; exact: for k != 0, |y| > 1 so y is a
//                                multiple of 2^-52, k * PI1 a multiple of 2^-51, and the
//                                difference is below 2 in magnitude, so it has at most 53
//                                significant bits; for k = 0 it is y itself
//   r  = r1 - k * PI2            one fused rounding: error <= 2^-53 |r|
//   cos y = (-1)^k cos(r_true), sin y = (-1)^k sin(r_true), r_true = y - k pi;
//   |k - y/pi| <= 1/2 + |y| |INV_PI - 1/pi| <= 1/2 + |y| 2^-53 / pi, so
//   |r_true| <= pi/2 + |y| 2^-53 <= pi/2 + 2^-29, inside the polynomials' range pi/2 + 2^-20.
//   Errors of |COS(y) - cos y|:
//     reduction   2^-53 (pi/2 + 2^-20) + 2^23 |pi - PI1 - PI2|           <= 1.75e-16
//     polynomial  cos r ~ 1 + s P(s), s = r^2, degree 16 minimax for absolute error
//                 with the coefficients as doubles, measured on a dense grid in
//                 60-digit arithmetic (tests/tools/kernel_coefficients.py)   <= 3.4e-17
//     evaluation  s = fl(r*r) off by <= 2^-53 s <= 2.74e-16, |d cos(sqrt s)/ds| <= 1/2:
//                 <= 1.37e-16; Horner by fused steps: P(s) in [-0.5, -0.40] is off by
//                 <= 2^-53 (0.5 + 0.1 + 0.01) 1.01 <= 6.9e-17, times s <= 2.47: 1.70e-16;
//                 last rounding 2^-53 |c| <= 1.11e-16                        <= 4.2e-16
//     sum                                                                    <= 6.3e-16
//   Errors of |SIN(y) - sin y|, sin r ~ r + r s P(s), degree 17:
//     reduction 1.75e-16; polynomial 4.0e-17; s's rounding through r s P: 7.2e-17;
//     Horner (P in [-1/6, -0.10]) times r s <= 3.9: 8.2e-17; r s's rounding 7.2e-17;
//     last rounding 1.11e-16                                                 <= 5.5e-16
//
// ROTATED_COS: with theta = y + FI as a real number, x = theta - e, and e is exact (the
// two-sum of y and FI), |e| <= 2^-29 for |x| <= 2^24.
//   cT = fl(C cos FI - fl(S sin FI)) against cos theta = cos y cos FI - sin y sin FI:
//     C and S off by 6.3e-16 and 5.5e-16, the kernel's cos FI and sin FI (SINCOS) by
//     the same, two roundings of 1.11e-16                                    <= 2.58e-15
//   c = fl(e sT + cT) against cos x = cos theta cos e + sin theta sin e: sT's own error
//     times |e| (< 1e-23), 1 - cos e <= e^2/2 < 1.8e-18, last rounding 1.11e-16
//   Sum <= 2.7e-15; COS_ERROR (below) takes 4.0e-15. Without tables (DIRECT_COS)
//   the cosine is COS(x) itself, within 6.3e-16.
//
// LOG(u), u in [2^-25, 2.1] (amplitudes up to AMPLITUDE_FAST_MAX keep u there):
//   bits(u) - bits(Z0), Z0 = 0.703125, gives k (its top bits, arithmetic) and
//   z = u 2^-k in [Z0, 2 Z0), exactly. Its next four bits pick one of 16 cells; the cell
//   holding 1 spans [0.984375, 1.03125) and has INV = 1, L = 0, so that near u = 1 the
//   result is log1p(z - 1) with no cancellation. Per cell INV ~ 1/centre and
//   L = RN(-log INV):
//   r  = fl(z * INV - 1)         one fused rounding: |r| <= 0.0313, error <= 2^-53 |r|
//   p  = r + r^2 Q(r) ~ log1p r  degree 8 minimax for absolute error: <= 1.4e-17
//                                (relative to log1p r: <= 1.3e-15)
//   hi = fl(k * LN2 + L)         exact when k = 0 (hi = L)
//   t  = fl(hi + p)
//   Errors of |LOG(u) - log u|, from r (3.6e-18), the polynomial (1.4e-17), its evaluation
//   (3.5e-18), L (2^-53 |L| <= 3.7e-17), LN2 (|k| 2.32e-17), hi and t (2^-53 each),
//   with |k| ln2 <= |log u| + 0.352 and |hi| <= |k| ln2 + 0.331:
//     k = 0 for every u of the lane:  <= 5.8e-17 + 1.12e-16 |log u|
//     otherwise:                      <= 1.46e-16 + 2.56e-16 |log u|
//   LOG_ERROR_* (below) double these.
//
// FUNCTI's head (two sines and a logarithm) is certified the same way: see HEAD.
//
// glibc's cos, sin and log (2.36) are documented to be within 1 ulp on x86-64; the bounds
// count 2 ulp of the result for each, that is 2^-51 absolute for cos and sin (|value| <= 1)
// and 2^-51 |log u| for log. The certificate needs no more of glibc than this bound: the
// terms it cannot certify are taken with glibc's own functions. How the pieces add up to
// the lane bound is in TERM_BOUND.
//
// Measured over 10^7 arguments of the scan's ranges (tests/tools/kernel_bounds.cpp):
// the cosine within 3.7e-16 of the exact value, the sine within 2.2e-16, the logarithm
// within 2.2e-15 absolute (at u = 2e-6) and 1.3e-15 relative (in the cell holding 1 as
// elsewhere), glibc within 0.52 ulp, and the fast term never further from FUNCTI's than
// 0.65 of the lane bound.
#include "error_bounds.h"

#include <algorithm>
#include <cmath>

#include "engine_probe.h"

namespace {

// Own errors of the kernels' cosine and logarithm, as derived above, with margin;
// glibc's documented 1 ulp counted twice.
constexpr double COS_ERROR = 4.0e-15;
constexpr double GLIBC_COS_ERROR = 0x1p-51;
constexpr double LOG_ERROR_ABS_K0 = 1.2e-16;
constexpr double LOG_ERROR_REL_K0 = 2.3e-16;
constexpr double LOG_ERROR_ABS = 3.0e-16;
constexpr double LOG_ERROR_REL = 5.2e-16;
constexpr double GLIBC_LOG_REL = 0x1p-51;
constexpr double LOG_Z0 = 0.703125;

// The kernels' domain: 1 + A cos stays above 2^-24, arguments within 2^24.
constexpr double AMPLITUDE_FAST_MAX = 1.0 - 0x1p-23;
constexpr double ARGUMENT_FAST_MAX = 0x1p24;
constexpr double MARGIN = 1.0 + 0x1p-40;

}  // namespace

double LANE_REACH(double Omega, double TdMax) {
  if (!std::isfinite(Omega) || !std::isfinite(TdMax)) return std::nan("");
  return TdMax * std::fabs(Omega) * MARGIN;
}

bool LANE_FAST(double A, double FI, double Reach) {
  if (!(A >= 0.0 && A <= AMPLITUDE_FAST_MAX)) return false;
  return (Reach + std::fabs(FI)) * MARGIN <= ARGUMENT_FAST_MAX;
}

// The lane's bound B' (kernel_body.h) for a lane of amplitude A in [0, AMPLITUDE_FAST_MAX].
// With c_f the kernel's cosine and c_g glibc's, u_f = fl(1 + A c_f) (one fused rounding)
// and u_ref = fl(1 + fl(A c_g)), both lie in [uMin, uMax] (|c| <= 1 + 1e-15; MARGIN's
// 2^-40 exceeds every rounding of these few operations by far). Then
//   |t_f - t_ref| <= |LOG(u_f) - log u_f|            own logarithm
//                  + |log u_f - log u_ref|           <= D / uMin
//                  + |log u_ref - glibc log u_ref|   <= 2^-51 Lmax
// with Lmax >= |log u| on [uMin, uMax] and
//   D = A (COS_ERROR + GLIBC_COS_ERROR)              the two cosines
//     + 2^-53 A (1 + 2^-52)                          FUNCTI's rounding of A cos
//     + 2^-53 uMax + 2^-53 uMax                      FUNCTI's 1 + ..., the fused step
// That is E; the kernel needs B' = E + 2^-53 (|t_f|max + E), |t_f| <= Lmax + own error.
// A = 0 gives u = 1 exactly on both sides and both logarithms 0: B' = 0.
double TERM_BOUND(double A) {
  if (A == 0.0) return 0.0;
  const double uMax = (1.0 + A * MARGIN) * MARGIN;
  const double uMin = (1.0 - A * MARGIN) / MARGIN;
  const double Lmax = std::max(-std::log(uMin), std::log(uMax)) * MARGIN;
  const bool bExponentZero = uMin >= LOG_Z0 * MARGIN && uMax * MARGIN <= 2.0 * LOG_Z0;
  const double ownLog = bExponentZero ? LOG_ERROR_ABS_K0 + LOG_ERROR_REL_K0 * Lmax
                                      : LOG_ERROR_ABS + LOG_ERROR_REL * Lmax;
  const double D = (A * (COS_ERROR + GLIBC_COS_ERROR) + 0x1p-53 * A * (1.0 + 0x1p-52) + 0x1p-52 * uMax) * MARGIN;
  const double E = (ownLog + GLIBC_LOG_REL * Lmax + D / uMin) * MARGIN;
  return (E + 0x1p-53 * (Lmax + ownLog + E)) * MARGIN;
}
