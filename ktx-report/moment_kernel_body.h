// The moment engine's kernel, written once over GCC's and Clang's vector extension:
// vectors of 8 doubles, which each kernel unit compiles for its own instruction set
// (one AVX-512 register, two AVX2 registers or four SSE2 ones). Only additions,
// subtractions, multiplications, divisions, bit operations and selections: the same
// doubles on every instruction set (the units are built without contraction into
// fused multiply-adds).
//
// Include once per unit, after defining MOMENT_KERNEL_NAME (the function that returns
// the kernel).
#pragma once

// Vectors of 8 doubles stay inside this unit's inline functions: no call between units
// passes one, so the register convention of the wider sets does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "likelihood.h"
#include "moment_kernel.h"

namespace {

typedef double V8 __attribute__((vector_size(64)));
typedef int64_t I8 __attribute__((vector_size(64)));
typedef uint64_t U8 __attribute__((vector_size(64)));
typedef float F8 __attribute__((vector_size(32)));

inline V8 SPLAT(double a) { return V8{a, a, a, a, a, a, a, a}; }
inline I8 ISPLAT(int64_t a) { return I8{a, a, a, a, a, a, a, a}; }
inline V8 LOAD(const double* p) {
  V8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void STORE(double* p, V8 v) { std::memcpy(p, &v, sizeof v); }
inline V8 BITS_TO_DOUBLE(I8 i) {
  V8 v;
  std::memcpy(&v, &i, sizeof v);
  return v;
}
inline I8 DOUBLE_TO_BITS(V8 v) {
  I8 i;
  std::memcpy(&i, &v, sizeof i);
  return i;
}
inline V8 WITH_SIGN_BITS(V8 v, U8 sign) {
  U8 u;
  std::memcpy(&u, &v, sizeof u);
  u ^= sign;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// Beyond this the three-part pi/2 below no longer gives an exact quadrant product.
constexpr double SINCOS_REACH = 0x1p19;
constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
constexpr double PIO2_1 = 1.57079632673412561417e+00;  // the first 33 bits of pi/2
constexpr double PIO2_2 = 6.07710050630396597660e-11;  // the next 33
constexpr double PIO2_3 = 2.02226624871116645580e-21;  // the rest
constexpr double ROUNDING_MAGIC = 0x1.8p52;

// cos x and sin x within a few 1e-16 for |x| < SINCOS_REACH: the quadrant q from
// x 2/pi (its low bits read from the rounding constant's last place), the remainder
// r = x - q pi/2 in [-pi/4, pi/4] by the three-part pi/2, and Taylor polynomials in
// z = r^2 to the 16th and 17th power of r (their cut below 1e-17 there), evaluated in
// pairs of powers so that the chains of dependent steps stay short; the quadrant picks
// and signs them by bit operations.
inline void SINCOS(V8 x, V8& c, V8& s) {
  const V8 shifted = x * TWO_OVER_PI + ROUNDING_MAGIC;
  const U8 iq = (U8)DOUBLE_TO_BITS(shifted);
  const V8 q = shifted - ROUNDING_MAGIC;
  const V8 r = ((x - q * PIO2_1) - q * PIO2_2) - q * PIO2_3;
  const V8 z = r * r, z2 = z * z, z4 = z2 * z2;
  // Each coefficient a product by a constant: a division would cost a divider's pass.
  const V8 cr = ((1.0 - 0.5 * z) + (1.0 / 24 - z * (1.0 / 720)) * z2) +
                ((1.0 / 40320 - z * (1.0 / 3628800)) + (1.0 / 479001600 - z * (1.0 / 87178291200.0)) * z2) * z4 +
                (1.0 / 20922789888000.0) * (z4 * z4);
  const V8 sp = ((-1.0 / 6 + z * (1.0 / 120)) + (-1.0 / 5040 + z * (1.0 / 362880)) * z2) +
                ((-1.0 / 39916800 + z * (1.0 / 6227020800.0)) +
                 (-1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0)) * z2) *
                    z4;
  const V8 sr = r + (r * z) * sp;
  const I8 odd = (I8)((iq & 1) != 0);
  const V8 c0 = odd ? sr : cr;
  const V8 s0 = odd ? cr : sr;
  c = WITH_SIGN_BITS(c0, ((iq + 1) & 2) << 62);
  s = WITH_SIGN_BITS(s0, (iq & 2) << 62);
}

constexpr int64_t SQRT_HALF_BITS = 0x3fe6a09e667f3bcd;
constexpr int64_t ONE_BITS = 0x3ff0000000000000;
constexpr int64_t MANTISSA = 0x000fffffffffffff;
constexpr double LN2_HI = 6.93147180369123816490e-01;  // 32 bits: k LN2_HI is exact
constexpr double LN2_LO = 1.90821492927058770002e-10;

// log x for positive normal x: x = 2^k m with m in [sqrt(1/2), sqrt(2)), k and m read
// from the bits; log m = 2 atanh f with f = (m - 1) / (m + 1), |f| <= 0.1716, by its
// series to f^21 (the cut below 1e-18 of the value); k log 2 in two parts.
inline V8 LOG(V8 x) {
  const I8 u = DOUBLE_TO_BITS(x) + (ONE_BITS - SQRT_HALF_BITS);
  const I8 k = (u >> 52) - 1023;
  const V8 m = BITS_TO_DOUBLE((u & MANTISSA) + SQRT_HALF_BITS);
  const V8 kd = BITS_TO_DOUBLE(k + 0x4338000000000000) - ROUNDING_MAGIC;
  const V8 f = (m - 1.0) / (m + 1.0);
  const V8 s = f * f, s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
  const V8 p = ((2.0 + (2.0 / 3) * s) + ((2.0 / 5) + (2.0 / 7) * s) * s2) +
               (((2.0 / 9) + (2.0 / 11) * s) + ((2.0 / 13) + (2.0 / 15) * s) * s2) * s4 +
               (((2.0 / 17) + (2.0 / 19) * s) + (2.0 / 21) * s2) * s8;
  return kd * LN2_HI + (f * p + kd * LN2_LO);
}

// Whether every element is a positive normal finite number (LOG's domain).
inline bool ALL_NORMAL(V8 x) {
  const I8 ok = (x >= 0x1p-1022) & (x <= 0x1.fffffffffffffp1023);
  for (int i = 0; i < 8; ++i) {
    if (ok[i] == 0) return false;
  }
  return true;
}

void LOGS(const double* x, double* y, int32_t n) {
  for (int32_t j = 0; j < n; j += 8) {
    const V8 v = LOAD(x + j);
    STORE(y + j, LOG(v));
    if (!ALL_NORMAL(v)) {
      for (int i = 0; i < 8; ++i) {
        if (!(x[j + i] >= 0x1p-1022 && x[j + i] <= 0x1.fffffffffffffp1023)) y[j + i] = std::log(x[j + i]);
      }
    }
  }
}

// log(1 + d) = 2 atanh f, f = d / (2 + d), by the series of LOG, for 1 + d in
// [sqrt(1/2), sqrt(2)] (|f| <= 0.1716); elsewhere (and for d not a number) LOG.
inline V8 LOG1P(V8 d) {
  const I8 near = (d >= -0.29289321881345243) & (d <= 0.41421356237309503);
  bool bAll = true;
  for (int i = 0; i < 8; ++i) bAll = bAll && near[i] != 0;
  if (!bAll) {
    const V8 x = 1.0 + d;
    V8 y = LOG(x);
    if (!ALL_NORMAL(x)) {
      for (int i = 0; i < 8; ++i) {
        if (!(x[i] >= 0x1p-1022 && x[i] <= 0x1.fffffffffffffp1023)) y[i] = std::log(x[i]);
      }
    }
    return y;
  }
  const V8 f = d / (2.0 + d);
  const V8 s = f * f, s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
  const V8 p = ((2.0 + (2.0 / 3) * s) + ((2.0 / 5) + (2.0 / 7) * s) * s2) +
               (((2.0 / 9) + (2.0 / 11) * s) + ((2.0 / 13) + (2.0 / 15) * s) * s2) * s4 +
               (((2.0 / 17) + (2.0 / 19) * s) + (2.0 / 21) * s2) * s8;
  return f * p;
}

// Eight lanes from lane l0 of the pass.
void PASS_GROUP(MomentLanes& a, int l0, int32_t nTerms) {
  V8 cF, sF;
  SINCOS(LOAD(a.FI + l0), cF, sF);
  // FUNCTI_HEAD, n log(T / Lambda) = -n log(1 + d), d = (S - sin FI) A / (Omega T), with
  // S = sin(T Omega + FI) by the angle sum, rounded to float as FUNCTI_HEAD rounds it.
  const F8 S = __builtin_convertvector(LOAD(a.SinEnd + l0) * cF + LOAD(a.CosEnd + l0) * sF, F8);
  const V8 d = ((__builtin_convertvector(S, V8) - sF) * LOAD(a.A + l0)) * LOAD(a.InvOmegaT + l0);
  const V8 head = -(LOAD(a.N + l0) * LOG1P(d));
  // sum_k Alpha_k cos(k FI) - Beta_k sin(k FI) by Clenshaw's recurrence, from the last
  // term down: u_k = Alpha_k + 2 cos FI u_(k+1) - u_(k+2), the same for v with Beta; the
  // sum is u_1 cos FI - u_2 - v_1 sin FI. A lane's zero coefficients above its own terms
  // keep its u and v exactly 0 until they begin.
  const V8 twoC = 2.0 * cF;
  V8 u1 = SPLAT(0.0), u2 = SPLAT(0.0), v1 = SPLAT(0.0), v2 = SPLAT(0.0);
  const double* Alpha = a.Alpha + l0;
  const double* Beta = a.Beta + l0;
  for (int32_t k = nTerms - 1; k >= 0; --k) {
    const size_t at = static_cast<size_t>(k) * MOMENT_LANES;
    const V8 u = (LOAD(Alpha + at) - u2) + twoC * u1;
    const V8 v = (LOAD(Beta + at) - v2) + twoC * v1;
    u2 = u1;
    u1 = u;
    v2 = v1;
    v1 = v;
  }
  const V8 series = (u1 * cF - u2) - v1 * sF;
  const V8 sum = (head + LOAD(a.Base + l0)) + series;
  const F8 F = __builtin_convertvector(sum, F8);
  std::memcpy(a.F + l0, &F, sizeof F);
  STORE(a.Head + l0, head);
  STORE(a.CosFI + l0, cF);
  STORE(a.SinFI + l0, sF);
}

void PASS(MomentLanes& a) {
  static_assert(MOMENT_LANES % 8 == 0, "the lanes come in groups of 8");
  for (int l0 = 0; l0 < MOMENT_LANES; l0 += 8) PASS_GROUP(a, l0, a.nTerms[l0 / 8]);
}

bool SIN_COS(const float* Times, int32_t n, double Omega, double* Cos, double* Sin) {
  bool bAll = true;
  for (int32_t j = 0; j < n; j += 8) {
    F8 t;
    std::memcpy(&t, Times + j, sizeof t);
    const V8 y = __builtin_convertvector(t, V8) * Omega;
    V8 c, s;
    SINCOS(y, c, s);
    STORE(Cos + j, c);
    STORE(Sin + j, s);
    const I8 near = (y < SINCOS_REACH) & (y > -SINCOS_REACH);
    for (int i = 0; i < 8; ++i) bAll = bAll && near[i] != 0;
  }
  return bAll;
}

void MOMENTS(const double* Cos, const double* Sin, double* PowRe, double* PowIm, int32_t n, int32_t kFrom,
             int32_t kTo, double* C, double* S) {
  for (int32_t k = kFrom + 1; k <= kTo; ++k) {
    // Two partial sums of 8 events each, then a fixed tree.
    V8 c[2] = {SPLAT(0.0), SPLAT(0.0)}, s[2] = {SPLAT(0.0), SPLAT(0.0)};
    for (int32_t j = 0; j < n; j += MOMENT_EVENT_BLOCK) {
      for (int h = 0; h < 2; ++h) {
        const int32_t at = j + 8 * h;
        const V8 zr = LOAD(Cos + at), zi = LOAD(Sin + at);
        V8 re = zr, im = zi;
        if (k > 1) {
          const V8 pr = LOAD(PowRe + at), pi = LOAD(PowIm + at);
          re = pr * zr - pi * zi;
          im = pr * zi + pi * zr;
        }
        STORE(PowRe + at, re);
        STORE(PowIm + at, im);
        c[h] += re;
        s[h] += im;
      }
    }
    const V8 ct = c[0] + c[1], st = s[0] + s[1];
    C[k - 1] = ((ct[0] + ct[1]) + (ct[2] + ct[3])) + ((ct[4] + ct[5]) + (ct[6] + ct[7]));
    S[k - 1] = ((st[0] + st[1]) + (st[2] + st[3])) + ((st[4] + st[5]) + (st[6] + st[7]));
  }
}


// The watch over the lanes' phase steps, in vectors of the 16 lanes (no branch on the
// comparisons, which no predictor can foresee).
typedef float F16 __attribute__((vector_size(64)));
typedef int32_t I16 __attribute__((vector_size(64)));
static_assert(MOMENT_LANES == 16, "a vector holds every lane");

inline F16 LOAD16(const float* p) {
  F16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline I16 LANE_MASK(uint32_t bits) {
  const I16 bit = {1 << 0, 1 << 1, 1 << 2,  1 << 3,  1 << 4,  1 << 5,  1 << 6,  1 << 7,
                   1 << 8, 1 << 9, 1 << 10, 1 << 11, 1 << 12, 1 << 13, 1 << 14, 1 << 15};
  return (bit & static_cast<int32_t>(bits)) != 0;
}
inline uint32_t MASK_BITS(I16 mask) {
  uint32_t bits = 0;
  for (int l = 0; l < 16; ++l) bits |= static_cast<uint32_t>(mask[l] & 1) << l;
  return bits;
}
inline F16 ABS_AT_LEAST_1(F16 x) {
  const F16 a = x < 0 ? -x : x;
  return a > 1.0f ? a : F16{} + 1.0f;
}
inline F16 MAX16(F16 a, F16 b) { return a > b ? a : b; }


inline void STORE16(float* p, const F16& v) { std::memcpy(p, &v, sizeof v); }

uint32_t TIES(const GoldenLanes& g, const float* value, PhaseWatch& w) {
  const I16 p1 = LANE_MASK(g.Pending1), p2 = LANE_MASK(g.Pending2), k2 = LANE_MASK(g.Keep2);
  const F16 v = LOAD16(value);
  const F16 f1 = p1 ? v : LOAD16(g.f1), f2 = p2 ? v : LOAD16(g.f2);
  STORE16(w.a, LOAD16(g.a));
  STORE16(w.b, LOAD16(g.b));
  STORE16(w.f1, f1);
  STORE16(w.f2, f2);
  const float agree = w.Agree;
  const I16 compared = p2 | (p1 & k2);
  const I16 wide = LOAD16(g.L) >= static_cast<float>(MOMENT_TIE_REACH) * PHASE_UPPER;
  const F16 d = f1 - f2;
  const I16 tie = !((d < 0 ? -d : d) > agree * (ABS_AT_LEAST_1(f1) + ABS_AT_LEAST_1(f2)));
  const F16 FA = LOAD16(w.FA), FB = LOAD16(w.FB);
  const I16 unknown = (FA != FA) | (FB != FB);
  const F16 high = MAX16(f1, f2), end = MAX16(FA, FB);
  const I16 endsHigh = !(end <= high + agree * (ABS_AT_LEAST_1(high) + ABS_AT_LEAST_1(end)));
  return MASK_BITS(compared & wide & tie & (unknown | endsHigh));
}

uint32_t MOVE_ENDS(const GoldenLanes& g, PhaseWatch& w) {
  const F16 wa = LOAD16(w.a), wb = LOAD16(w.b);
  const I16 right = LOAD16(g.a) != wa, left = LOAD16(g.b) != wb;
  STORE16(w.FA, right ? LOAD16(w.f1) : LOAD16(w.FA));
  STORE16(w.FB, left ? LOAD16(w.f2) : LOAD16(w.FB));
  I16 turns;
  std::memcpy(&turns, w.Turns, sizeof turns);
  const I16 turned = (right | left) & (wb - wa >= static_cast<float>(MOMENT_TIE_REACH) * PHASE_UPPER);
  turns = turned ? (turns << 1) | (right & 1) : turns;
  std::memcpy(w.Turns, &turns, sizeof turns);
  return MASK_BITS(LOAD16(g.L) < static_cast<float>(MOMENT_FINISH_REACH) * PHASE_UPPER);
}

}  // namespace

MomentKernel MOMENT_KERNEL_NAME() { return MomentKernel{PASS, SIN_COS, MOMENTS, LOGS, TIES, MOVE_ENDS}; }
