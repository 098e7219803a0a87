// One source for the vector kernels, written over a thin vector layer V (kernel_avx512.cpp,
// kernel_avx2.cpp) and compiled once per instruction set. Everything here has internal
// linkage: the translation units are built with different instruction-set flags, and no
// function compiled for one set may be picked by the linker for another.
//
// What a pass computes, per lane. First FUNCTI's head (HEAD_BODY: the sines and the
// logarithm before the sum, each certified like the terms below), then per event i. For
// windows whose tables fit the cache, at the start of each search the lane's table holds
// y = fl((Times(i) - T0) * Omega), exactly as FUNCTI forms it, with COS(y) and SIN(y)
// (PREPARE_BODY: once per search, while a search makes over a thousand passes); longer
// windows take cos x directly (DIRECT_COS) from the lane's row of times, so that no
// table streams through memory. Per pass, with cos FI and sin FI from the kernel's SINCOS:
//   x    = fl(y + FI)                           FUNCTI's argument, bit for bit
//   c    = ROTATED_COS                          cos x by the angle sum (see there)
//   u    = fma(A, c, 1)                         fast 1 + A cos
//   t    = LOG(u)                               fast logarithm
//   F    = float(t + F)                         FUNCTI's float chain
// FUNCTI itself takes the same steps with glibc's cos and log and an unfused multiply and
// add. The fast term t differs from FUNCTI's term t_ref = log(fl(1 + fl(A cos_glibc x)))
// by at most E, and the lane's bound B' = TERM_BOUND (error_bounds.cpp) widens E for the
// rounding of t -+ B'. The pass forms
//   lo = fl(fl(t - B') + F),  hi = fl(fl(t + B') + F)
// so that fl(t - B') <= t_ref <= fl(t + B') holds as real numbers. Rounding to nearest is
// monotone, so FUNCTI's sum fl(t_ref + F) lies in [lo, hi], and its float in
// [float(lo), float(hi)]. When those two floats are
// the same, that float is FUNCTI's result for this event, bit for bit. Otherwise that one
// term is taken again exactly as FUNCTI takes it (std::cos, std::log, the same
// operations) before the next event, so every lane's chain stays FUNCTI's chain.
//
// The errors of COS, SIN, ROTATED_COS and LOG, and how they add up to the lane's bound
// B', are derived in error_bounds.cpp, beside the arithmetic that computes B'.
#pragma once

#include <cmath>
#include <cstdint>

#include "lanes.h"
#include "likelihood.h"

namespace {

// Reduction and cosine.
constexpr double INV_PI = 0x1.45f306dc9c883p-2;
constexpr double PI1 = 0x1.921fb54442d18p+1;
constexpr double PI2 = 0x1.1a62633145c07p-53;
constexpr double ROUNDING_MAGIC = 0x1.8p52;


// Logarithm.
constexpr uint64_t LOG_Z0_BITS = 0x3FE6800000000000ull;  // 0.703125
constexpr uint64_t LOG_EXPONENT_MASK = 0xFFF0000000000000ull;
constexpr double LN2 = 0x1.62e42fefa39efp-1;
// The polynomials' coefficients (tests/tools/kernel_coefficients.py), highest power first,
// as HORNER takes them: COS_C16 .. COS_C2 and 1, SIN_C17 .. SIN_C3, LOG_C8 .. LOG_C2.
constexpr double COS_P[] = {
    0x1.9f4224383f7e6p-45, -0x1.9351e12807cc0p-37, 0x1.1eece48a0fd86p-29,
    -0x1.27e4f9915f2ccp-22, 0x1.a01a0199c9263p-16, -0x1.6c16c16c0b21dp-10,
    0x1.555555555540ap-5, -0x1.ffffffffffffdp-2, 1.0,};
constexpr double SIN_P[] = {
    0x1.87c6cfa108847p-49, -0x1.ae3f19dbca78ep-41, 0x1.6123ba0ddde80p-33,
    -0x1.ae64547e9f711p-26, 0x1.71de3a51c6a46p-19, -0x1.a01a01a012738p-13,
    0x1.1111111111093p-7, -0x1.5555555555555p-3,};
constexpr double LOG_Q[] = {
    -0x1.fd39363c27a2bp-4, 0x1.24feb54fdcd6bp-3, -0x1.5555eebacd377p-3,
    0x1.9999897dd8436p-3, -0x1.ffffffeeef5eap-3, 0x1.55555555b1e27p-2,
    -0x1.00000000001e0p-1,};
alignas(64) constexpr double LOG_INV[16] = {
    0x1.642c8590b2164p+0, 0x1.5555555555555p+0, 0x1.47ae147ae147bp+0, 0x1.3b13b13b13b14p+0,
    0x1.2f684bda12f68p+0, 0x1.2492492492492p+0, 0x1.1a7b9611a7b96p+0, 0x1.1111111111111p+0,
    0x1.0842108421084p+0, 0x1.0000000000000p+0, 0x1.e1e1e1e1e1e1ep-1, 0x1.c71c71c71c71cp-1,
    0x1.af286bca1af28p-1, 0x1.999999999999ap-1, 0x1.8618618618618p-1, 0x1.745d1745d1746p-1};
alignas(64) constexpr double LOG_L[16] = {
    -0x1.522ae0738a3d7p-2, -0x1.269621134db91p-2, -0x1.f991c6cb3b37ap-3, -0x1.a93ed3c8ad9e5p-3,
    -0x1.5bf406b543db0p-3, -0x1.1178e8227e47ap-3, -0x1.9335e5d594988p-4, -0x1.08598b59e3a06p-4,
    -0x1.0415d89e74440p-5, 0x0.0p+0,              0x1.f0a30c01162a8p-5,  0x1.e27076e2af2eap-4,
    0x1.5ff3070a793d6p-3,  0x1.c8ff7c79a9a20p-3,  0x1.1675cababa60fp-2,  0x1.4618bc21c5ec2p-2};

// The steps of the kernels are written for K independent vectors at a time, step by
// step, so that the processor always has K independent operations at hand: each
// vector's own chain of dependent steps is long (a hundred cycles and more), far longer
// than what the out-of-order window can cover for one vector alone.
#define FOR_K _Pragma("GCC unroll 16") for (int k = 0; k < K; ++k)

// p = c[0] s^(N-1) + c[1] s^(N-2) + ... + c[N-1], by fused steps from the highest power.
template <class V, int K, int N>
inline void HORNER(const double (&c)[N], const typename V::D* s, typename V::D* p) {
  FOR_K p[k] = V::fmadd(V::set1(c[0]), s[k], V::set1(c[1]));
#pragma GCC unroll 16
  for (int j = 2; j < N; ++j) {
    FOR_K p[k] = V::fmadd(p[k], s[k], V::set1(c[j]));
  }
}

// The reduction shared by the cosine and the sine: kd holds 1.5 * 2^52 + k (its low
// significand bit is the parity of k), r = y - k pi, s = r^2.
template <class V, int K>
inline void REDUCE(const typename V::D* x, typename V::D* kd, typename V::D* r, typename V::D* s) {
  using D = typename V::D;
  D p[K];
  FOR_K kd[k] = V::fmadd(x[k], V::set1(INV_PI), V::set1(ROUNDING_MAGIC));
  FOR_K r[k] = V::sub(kd[k], V::set1(ROUNDING_MAGIC));  // k as a double
  FOR_K p[k] = V::fnmadd(r[k], V::set1(PI1), x[k]);
  FOR_K r[k] = V::fnmadd(r[k], V::set1(PI2), p[k]);
  FOR_K s[k] = V::mul(r[k], r[k]);
}

// cos y = (-1)^k cos r, cos r ~ 1 + s P(s); the low bit of kd's significand is the
// parity of k, and odd k flips the sign.
template <class V, int K>
inline void COS_REDUCED(const typename V::D* kd, const typename V::D* s, typename V::D* c) {
  typename V::D p[K];
  HORNER<V, K>(COS_P, s, p);
  FOR_K c[k] = V::xor_low_bit_as_sign(p[k], kd[k]);
}

// sin y = (-1)^k sin r, sin r ~ r + r s P(s).
template <class V, int K>
inline void SIN_REDUCED(const typename V::D* kd, const typename V::D* r, const typename V::D* s,
                        typename V::D* sn) {
  typename V::D p[K], rs[K];
  HORNER<V, K>(SIN_P, s, p);
  FOR_K rs[k] = V::mul(r[k], s[k]);
  FOR_K p[k] = V::fmadd(rs[k], p[k], r[k]);
  FOR_K sn[k] = V::xor_low_bit_as_sign(p[k], kd[k]);
}

// Cosine and sine of the same arguments from one reduction.
template <class V, int K>
inline void SINCOS(const typename V::D* x, typename V::D* c, typename V::D* sn) {
  typename V::D kd[K], r[K], s[K];
  REDUCE<V, K>(x, kd, r, s);
  COS_REDUCED<V, K>(kd, s, c);
  SIN_REDUCED<V, K>(kd, r, s, sn);
}

// log u: u = 2^k z with z in [Z0, 2 Z0), a table cell of z gives INV ~ 1/z and
// L = -log INV, and log u = k ln2 + L + log1p(z INV - 1), the last by a polynomial.
template <class V, int K>
inline void LOG(const typename V::D* u, typename V::D* t) {
  using D = typename V::D;
  D z[K], kd[K], inv[K], L[K], r[K], s[K], q[K];
  FOR_K V::log_split(u[k], z[k], kd[k], inv[k], L[k]);
  FOR_K r[k] = V::fmsub(z[k], inv[k], V::set1(1.0));
  FOR_K s[k] = V::mul(r[k], r[k]);
  HORNER<V, K>(LOG_Q, r, q);
  FOR_K q[k] = V::fmadd(s[k], q[k], r[k]);                      // log1p r
  FOR_K t[k] = V::add(V::fmadd(kd[k], V::set1(LN2), L[k]), q[k]);
}

// FUNCTI's own step for one event, for a term the check did not accept.
inline float PLAIN_STEP(double x, double dA, float F) {
  const double term = std::log(1.0 + dA * std::cos(x));
  return static_cast<float>(term + static_cast<double>(F));
}

// The chain step of one vector: F = float(t + F) where the check accepts it, FUNCTI's
// own step for the lanes where it does not.
template <class V>
inline void CHAIN(typename V::D t, typename V::D x, typename V::D A, typename V::D B, unsigned Active,
                  typename V::D& F, int64_t& nRecomputed) {
  using D = typename V::D;
  constexpr int N = V::N;
  const D lo = V::add(V::sub(t, B), F);
  const D hi = V::add(V::add(t, B), F);
  D Fnext;
  const unsigned bad = V::round_check(lo, hi, Fnext) & Active;
  if (bad != 0) {
    alignas(64) double xs[N], As[N], Fs[N], Fn[N];
    V::store(xs, x);
    V::store(As, A);
    V::store(Fs, F);
    V::store(Fn, Fnext);
    for (int l = 0; l < N; ++l) {
      if ((bad >> l) & 1u) {
        Fn[l] = static_cast<double>(PLAIN_STEP(xs[l], As[l], static_cast<float>(Fs[l])));
        ++nRecomputed;
      }
    }
    Fnext = V::load(Fn);
  }
  F = Fnext;
}

// The cosine of each lane's argument from the search's table of y = fl(td * Omega),
// cos y and sin y (PREPARE_BODY) and the pass's cos FI and sin FI:
//   x  = fl(y + FI)                          FUNCTI's argument, bit for bit
//   e  = (y + FI) - x                        exactly, by the two-sum of y and FI
//   cT = cos y cos FI - sin y sin FI         = cos(y + FI) up to the tables' errors
//   sT = sin y cos FI + cos y sin FI
//   c  = cT + e sT                           = cos(x) to first order in e
// The argument bound 2^24 (LANE_FAST) keeps |e| <= 2^-29, so e^2/2 < 2e-18.
template <class V, int K>
inline void ROTATED_COS(const double* const* rows, int W, const typename V::D* FI,
                        const typename V::D* cFI, const typename V::D* sFI, typename V::D* x,
                        typename V::D* c) {
  using D = typename V::D;
  D y[K], C[K], S[K], e[K], t[K];
  FOR_K y[k] = V::load(rows[k]);
  FOR_K x[k] = V::add(y[k], FI[k]);
  FOR_K e[k] = V::sub(x[k], y[k]);                                           // b'
  FOR_K e[k] = V::add(V::sub(y[k], V::sub(x[k], e[k])), V::sub(FI[k], e[k]));  // two-sum error
  FOR_K C[k] = V::load(rows[k] + W);
  FOR_K S[k] = V::load(rows[k] + 2 * W);
  FOR_K t[k] = V::mul(C[k], sFI[k]);
  FOR_K t[k] = V::fmadd(S[k], cFI[k], t[k]);                                 // sT
  FOR_K c[k] = V::mul(S[k], sFI[k]);
  FOR_K c[k] = V::fmsub(C[k], cFI[k], c[k]);                                 // cT
  FOR_K c[k] = V::fmadd(e[k], t[k], c[k]);
}

// The cosine of each lane's argument taken directly, with no table, for windows whose
// tables would not stay in the cache: x = fl(fl(fl(t - T0) * Omega) + FI) from the lane's
// time t, as FUNCTI forms it, then COS(x). Without bOffset every T0 is zero, and t - 0 is t.
template <class V, int K, bool bOffset>
inline void DIRECT_COS(const float* const* rows, const typename V::D* T0, const typename V::D* Omega,
                       const typename V::D* FI, typename V::D* x, typename V::D* c) {
  typename V::D kd[K], r[K], s[K];
  FOR_K x[k] = V::widen_floats(rows[k]);
  if constexpr (bOffset) {
    FOR_K x[k] = V::sub(x[k], T0[k]);
  }
  FOR_K x[k] = V::add(V::mul(x[k], Omega[k]), FI[k]);
  REDUCE<V, K>(x, kd, r, s);
  COS_REDUCED<V, K>(kd, s, c);
}

// What stays the same for a lane vector through a pass.
template <class V>
struct LaneVector {
  typename V::D A, FI, CosFI, SinFI, Omega, T0, Bound, F;
  unsigned Active;
};

// The terms of E consecutive events for the first U vectors of lanes, then their chain
// steps in event order. With tables (bDirect false) a row holds, for each of the W lanes,
// y, then cos y, then sin y; without, a row holds each lane's time as a float (bOffset:
// some lane's T0 is not zero).
template <class V, int U, int E, int W, bool bDirect, bool bOffset>
inline void EVENTS(const void* row, LaneVector<V>* L, int64_t& nRecomputed) {
  using D = typename V::D;
  constexpr int N = V::N;
  constexpr int K = U * E;
  D x[K], c[K], t[K];
  if constexpr (bDirect) {
    const float* rows[K];
    D T0k[K], Omegak[K], FIk[K];
    FOR_K {
      rows[k] = static_cast<const float*>(row) + (k / U) * W + (k % U) * N;
      T0k[k] = L[k % U].T0;
      Omegak[k] = L[k % U].Omega;
      FIk[k] = L[k % U].FI;
    }
    DIRECT_COS<V, K, bOffset>(rows, T0k, Omegak, FIk, x, c);
  } else {
    const double* rows[K];
    D FIk[K], cFIk[K], sFIk[K];
    FOR_K {
      rows[k] = static_cast<const double*>(row) + (k / U) * 3 * W + (k % U) * N;
      FIk[k] = L[k % U].FI;
      cFIk[k] = L[k % U].CosFI;
      sFIk[k] = L[k % U].SinFI;
    }
    ROTATED_COS<V, K>(rows, W, FIk, cFIk, sFIk, x, c);
  }
  FOR_K c[k] = V::fmadd(L[k % U].A, c[k], V::set1(1.0));
  LOG<V, K>(c, t);
  // The chain steps of all E events, with one test at the end; should any check fail,
  // the steps are taken again one by one from the values before them (CHAIN).
  D Fstart[U];
  for (int v = 0; v < U; ++v) Fstart[v] = L[v].F;
  unsigned bad = 0;
  FOR_K {
    D Fnext;
    const D lo = V::add(V::sub(t[k], L[k % U].Bound), L[k % U].F);
    const D hi = V::add(V::add(t[k], L[k % U].Bound), L[k % U].F);
    bad |= V::round_check(lo, hi, Fnext) & L[k % U].Active;
    L[k % U].F = Fnext;
  }
  if (bad != 0) {
    for (int v = 0; v < U; ++v) L[v].F = Fstart[v];
    FOR_K CHAIN<V>(t[k], x[k], L[k % U].A, L[k % U].Bound, L[k % U].Active, L[k % U].F, nRecomputed);
  }
}

// All events of a pass, E at a time; a row of the tables, or of the times, per event.
template <class V, int U, int E, int W, bool bDirect, bool bOffset, class Row>
inline void ALL_EVENTS(const Row* row, int32_t nTimes, LaneVector<V>* L, int64_t& nRecomputed) {
  constexpr int nRow = W * (bDirect ? 1 : 3);
  int32_t i = 0;
  for (; i + E <= nTimes; i += E, row += E * nRow) EVENTS<V, U, E, W, bDirect, bOffset>(row, L, nRecomputed);
  for (; i < nTimes; ++i, row += nRow) EVENTS<V, U, 1, W, bDirect, bOffset>(row, L, nRecomputed);
}

// The head of FUNCTI for U vectors of lanes, and the pass's cos FI and sin FI. FUNCTI
// forms, from its float T = Times(n) - T0:
//   S = float(sin(fl(fl(T Omega) + FI)))                              glibc's sine
//   Lambda = fl(T + fl(fl(fl(S - sin FI) A) / Omega))                  glibc's sine of FI
//   X = fl(fl(fl(r / Lambda) T) / r),  head = float(fl(r log X))       glibc's logarithm
// Here the sines come from SIN and the logarithm from LOG, and each place where they
// enter is bounded so that the head's float is taken only where it is certain:
// - S: SIN is within 5.5e-16 of sin and glibc within 2 ulp (4.5e-16), so glibc's value
//   lies within HEAD_SINE_ERROR of SIN's, the rounding of SIN -+ HEAD_SINE_ERROR
//   included; when both ends round to one float, that float is FUNCTI's S.
// - sin FI: FUNCTI's lies in [sLo, sHi] = SIN -+ HEAD_SINE_ERROR likewise. Every step of
//   Lambda is a rounded operation, monotone in its operand (A >= 0, Omega > 0), so
//   FUNCTI's Lambda lies in [Lambda(sHi), Lambda(sLo)], and, Lambda > 0, its X in
//   [X(LambdaHi), X(LambdaLo)], all formed by the very operations FUNCTI takes.
// - log X: LOG's error (HEAD_LOG_BOUND) and glibc's 2 ulp widen the two ends, and r > 0
//   keeps the last product monotone: when both ends round to one float, that float is
//   FUNCTI's head.
// Lanes outside the checked ranges (A in [0, 1], Omega and T positive and finite, phase
// and sine argument within 2^24, X in [2^-20, 2]) or not certain take FUNCTI_HEAD's own
// value (PassLanes::PlainHead).
constexpr double HEAD_SINE_ERROR = 1.2e-15;
constexpr double HEAD_ARGUMENT_MAX = 0x1p24;
constexpr double HEAD_X_MIN = 0x1p-20;
constexpr double HEAD_X_MAX = 2.0;
constexpr double HEAD_MARGIN = 1.0 + 0x1p-40;
// LOG's error bound for the head: in the cell holding 1 (hi = 0, t = p, r = u - 1 exact)
// it is relative, the polynomial's 1.3e-15 with its evaluation, doubled; elsewhere the
// bounds of the header, doubled. glibc's 2 ulp and the rounding of L -+ E are added.
constexpr double LOG_UNIT_CELL_LOW = 0.984375;
constexpr double LOG_UNIT_CELL_HIGH = 1.03125;
constexpr double LOG_REL_UNIT_CELL = 3.0e-15;
constexpr double LOG_ABS_ELSEWHERE = 3.0e-16;
constexpr double LOG_REL_ELSEWHERE = 5.2e-16;

template <class V>
inline typename V::D HEAD_LOG_BOUND(typename V::D u, typename V::D t) {
  using D = typename V::D;
  const D at = V::abs(t);
  const unsigned inUnit = V::le_mask(V::set1(LOG_UNIT_CELL_LOW), u) & V::lt_mask(u, V::set1(LOG_UNIT_CELL_HIGH));
  const D own = V::blend(inUnit, V::mul(at, V::set1(LOG_REL_UNIT_CELL)),
                         V::fmadd(at, V::set1(LOG_REL_ELSEWHERE), V::set1(LOG_ABS_ELSEWHERE)));
  return V::mul(V::fmadd(at, V::set1(0x1p-50), own), V::set1(HEAD_MARGIN));
}

// The heads of U lane vectors into their F, with the pass's cos FI and sin FI; a lane
// whose head is not certain takes lanes.PlainHead's.
template <class V, int U>
inline void HEAD(PassLanes& lanes, LaneVector<V>* L) {
  using D = typename V::D;
  constexpr int N = V::N;
  constexpr unsigned ALL = (1u << N) - 1u;
  const D r = V::set1(static_cast<double>(static_cast<float>(lanes.nTimes)));
  const D zero = V::set1(0.0);
  const D huge = V::set1(1.0e300);
  for (int v = 0; v < U; ++v) {
    const D A = L[v].A, Omega = L[v].Omega;
    const D T = V::load(lanes.T + v * N);
    D FI[1] = {L[v].FI}, cFI[1], sFI[1];
    SINCOS<V, 1>(FI, cFI, sFI);
    L[v].CosFI = cFI[0];
    L[v].SinFI = sFI[0];
    D arg[1] = {V::add(V::mul(T, Omega), FI[0])}, kd[1], rr[1], ss[1], sArg[1];
    unsigned ok = V::le_mask(zero, A) & V::le_mask(A, V::set1(1.0)) & V::lt_mask(zero, Omega) &
                  V::le_mask(Omega, huge) & V::lt_mask(zero, T) & V::le_mask(T, huge) &
                  V::le_mask(V::abs(FI[0]), V::set1(HEAD_ARGUMENT_MAX)) &
                  V::le_mask(V::abs(arg[0]), V::set1(HEAD_ARGUMENT_MAX));
    REDUCE<V, 1>(arg, kd, rr, ss);
    SIN_REDUCED<V, 1>(kd, rr, ss, sArg);
    D S;
    ok &= ~V::round_check(V::sub(sArg[0], V::set1(HEAD_SINE_ERROR)), V::add(sArg[0], V::set1(HEAD_SINE_ERROR)), S);
    const D sHi = V::add(sFI[0], V::set1(HEAD_SINE_ERROR));
    const D sLo = V::sub(sFI[0], V::set1(HEAD_SINE_ERROR));
    const D LambdaLo = V::add(T, V::div(V::mul(V::sub(S, sHi), A), Omega));
    const D LambdaHi = V::add(T, V::div(V::mul(V::sub(S, sLo), A), Omega));
    ok &= V::lt_mask(zero, LambdaLo);
    D X[2] = {V::div(V::mul(V::div(r, LambdaHi), T), r), V::div(V::mul(V::div(r, LambdaLo), T), r)}, Lg[2];
    ok &= V::le_mask(V::set1(HEAD_X_MIN), X[0]) & V::le_mask(X[1], V::set1(HEAD_X_MAX));
    LOG<V, 2>(X, Lg);
    const D lo = V::mul(r, V::sub(Lg[0], HEAD_LOG_BOUND<V>(X[0], Lg[0])));
    const D hi = V::mul(r, V::add(Lg[1], HEAD_LOG_BOUND<V>(X[1], Lg[1])));
    ok &= ~V::round_check(lo, hi, L[v].F) & V::le_mask(lo, hi);
    const unsigned plain = ~ok & L[v].Active & ALL;
    if (plain != 0) {
      alignas(64) double F[N];
      V::store(F, L[v].F);
      for (int l = 0; l < N; ++l) {
        if (((plain >> l) & 1u) == 0) continue;
        const int j = v * N + l;
        F[l] = lanes.PlainHead(static_cast<float>(lanes.A[j]), lanes.FI[j],
                               static_cast<float>(lanes.Omega[j]), lanes.nTimes, static_cast<float>(lanes.T[j]));
        ++lanes.nPlainHeads;
      }
      L[v].F = V::load(F);
    }
  }
}

// One pass for the first U vectors of V::N lanes each, of W lanes in all: the heads, then
// the events E at a time, from the tables when the lanes have them (Rows), else directly
// from the times (TimeRows). The heads' long chain of dependent steps overlaps the first
// events' terms.
template <class V, int U, int E, int W>
void PASS_BODY(PassLanes& lanes) {
  constexpr int N = V::N;
  LaneVector<V> L[U];
  for (int v = 0; v < U; ++v) {
    L[v].A = V::load(lanes.A + v * N);
    L[v].FI = V::widen_floats(lanes.FI + v * N);
    L[v].Omega = V::load(lanes.Omega + v * N);
    L[v].T0 = V::load(lanes.T0 + v * N);
    L[v].Bound = V::load(lanes.Bound + v * N);
    L[v].Active = (lanes.Active >> (v * N)) & ((1u << N) - 1u);
  }
  HEAD<V, U>(lanes, L);
  int64_t nRecomputed = 0;
  bool bOffset = false;  // a scan's windows are normalised to start at 0
  for (int l = 0; l < U * N; ++l) bOffset = bOffset || lanes.T0[l] != 0.0;
  if (lanes.Rows != nullptr) {
    ALL_EVENTS<V, U, E, W, false, false>(lanes.Rows, lanes.nTimes, L, nRecomputed);
  } else if (bOffset) {
    ALL_EVENTS<V, U, E, W, true, true>(lanes.TimeRows, lanes.nTimes, L, nRecomputed);
  } else {
    ALL_EVENTS<V, U, E, W, true, false>(lanes.TimeRows, lanes.nTimes, L, nRecomputed);
  }
  for (int v = 0; v < U; ++v) V::narrow_store(lanes.F + v * N, L[v].F);
  lanes.nRecomputed += nRecomputed;
}

// A search's table for one lane: y = fl(td * Omega) as FUNCTI forms it, cos y, sin y,
// written into the lane's slots of the rows (W lanes per row). Td holds nTimes values;
// Work holds room for 3 (nTimes + V::N) doubles.
template <class V>
void PREPARE_BODY(const double* Td, int32_t nTimes, double Omega, double* Rows, int W, int lane, double* Work) {
  using D = typename V::D;
  constexpr int N = V::N;
  const int32_t nPadded = (nTimes + N - 1) / N * N;
  double* y = Work;
  double* C = Work + nPadded;
  double* S = Work + 2 * nPadded;
  for (int32_t i = 0; i < nPadded; ++i) y[i] = i < nTimes ? Td[i] * Omega : 0.0;
  for (int32_t i = 0; i < nPadded; i += N) {
    D yv[1] = {V::load(y + i)}, cv[1], sv[1];
    SINCOS<V, 1>(yv, cv, sv);
    V::store(C + i, cv[0]);
    V::store(S + i, sv[0]);
  }
  double* r = Rows + lane;
  for (int32_t i = 0; i < nTimes; ++i, r += 3 * W) {
    r[0] = y[i];
    r[W] = C[i];
    r[2 * W] = S[i];
  }
}

// The kernel's cosine c of x = fl(y + FI), term t = LOG(fma(A, c, 1)) and sine sn of y
// (SINCOS's, as the heads and the tables take it) for nValues arguments (a multiple of
// V::N), for the measurement of their errors; cFI and sFI are cos FI and sin FI.
template <class V>
void TERMS_BODY(const double* y, const double* FI, const double* cFI, const double* sFI, const double* A,
                int32_t nValues, double* x, double* c, double* t, double* sn) {
  using D = typename V::D;
  constexpr int N = V::N;
  for (int32_t i = 0; i + N <= nValues; i += N) {
    alignas(64) double row[3 * N];
    D yv[1] = {V::load(y + i)}, cv[1], sv[1];
    SINCOS<V, 1>(yv, cv, sv);
    V::store(row, yv[0]);
    V::store(row + N, cv[0]);
    V::store(row + 2 * N, sv[0]);
    V::store(sn + i, sv[0]);
    const double* rows[1] = {row};
    D FIv[1] = {V::load(FI + i)}, cv2[1] = {V::load(cFI + i)}, sv2[1] = {V::load(sFI + i)}, xv[1], ov[1], tv[1];
    ROTATED_COS<V, 1>(rows, N, FIv, cv2, sv2, xv, ov);
    V::store(x + i, xv[0]);
    V::store(c + i, ov[0]);
    ov[0] = V::fmadd(V::load(A + i), ov[0], V::set1(1.0));
    LOG<V, 1>(ov, tv);
    V::store(t + i, tv[0]);
  }
}

// GOLDEN_FEED for every busy lane of W at once, N lanes per vector: each field of the
// records widened to double, each of GOLDEN_FEED's branches turned into a mask, and every
// value it forms formed here by the same operations, rounded to float where it stores:
//   x2 = fl(L GOLDEN_RIGHT + a), x1 = fl(L GOLDEN_LEFT + a)   (the products are exact)
//   L = fl(b - a), midpoint = fl((a + b) 0.5)
// so every field ends bit for bit as GOLDEN_FEED leaves it.
template <class V, int W>
uint32_t FEED_BODY(GoldenLanes& g, const float* value, uint32_t busy) {
  using D = typename V::D;
  constexpr int N = V::N;
  constexpr unsigned ALL = (1u << N) - 1u;
  uint32_t Pending1 = 0, Pending2 = 0, Pending3 = 0, Keep1 = 0, Keep2 = 0, ended = 0;
  for (int o = 0; o < W; o += N) {
    const unsigned bz = (busy >> o) & ALL;
    const unsigned P1 = (g.Pending1 >> o) & ALL, P2 = (g.Pending2 >> o) & ALL, P3 = (g.Pending3 >> o) & ALL;
    const unsigned K1 = (g.Keep1 >> o) & ALL, K2 = (g.Keep2 >> o) & ALL;
    const D a = V::widen_floats(g.a + o), b = V::widen_floats(g.b + o), L = V::widen_floats(g.L + o);
    const D x1 = V::widen_floats(g.x1 + o), x2 = V::widen_floats(g.x2 + o);
    const D v = V::widen_floats(value + o);
    const unsigned m1 = P1 & bz, m2 = P2 & bz;
    const D f1 = V::blend(m1, v, V::widen_floats(g.f1 + o));
    const D f2 = V::blend(m2, v, V::widen_floats(g.f2 + o));
    // The value of x1 with x2 not yet known: x2 is placed next.
    const unsigned early = m1 & ~K2;
    // Both interior values known: the midpoint once the bracket is short, else a step.
    const unsigned both = (m1 & K2) | m2;
    const unsigned shortBracket = V::lt_mask(L, V::set1(GOLDEN_TOLERANCE));
    const unsigned last = both & shortBracket, step = both & ~shortBracket;
    const unsigned left = step & V::lt_mask(f2, f1);  // f1 > f2: the bracket keeps its left part
    const unsigned right = step & ~left;             // also where a value is not a number
    const D mid = V::round_to_float(V::mul(V::add(a, b), V::set1(0.5)));
    const D a2 = V::blend(right, x1, a), b2 = V::blend(left, x2, b);
    const D x1s = V::blend(right, x2, x1), x2s = V::blend(left, x1, x2);
    const D f1s = V::blend(right, f2, f1), f2s = V::blend(left, f1, f2);
    const D L2 = V::blend(step, V::round_to_float(V::sub(b2, a2)), L);
    const D xRight = V::round_to_float(V::add(V::mul(L2, V::set1(GOLDEN_RIGHT)), a2));
    const D xLeft = V::round_to_float(V::add(V::mul(L2, V::set1(GOLDEN_LEFT)), a2));
    const unsigned toX2 = early | right;
    V::narrow_store(g.a + o, a2);
    V::narrow_store(g.b + o, b2);
    V::narrow_store(g.L + o, L2);
    V::narrow_store(g.x1 + o, V::blend(left, xLeft, x1s));
    V::narrow_store(g.x2 + o, V::blend(toX2, xRight, x2s));
    V::narrow_store(g.f1 + o, f1s);
    V::narrow_store(g.f2 + o, f2s);
    const D trial = V::widen_floats(g.Trial + o);
    V::narrow_store(g.Trial + o, V::blend(toX2, xRight, V::blend(left, xLeft, V::blend(last, mid, trial))));
    const unsigned moved = m1 | m2;
    Pending1 |= ((P1 & ~moved) | left) << o;
    Pending2 |= ((P2 & ~moved) | toX2) << o;
    Pending3 |= (P3 | last) << o;
    Keep1 |= ((K1 & ~step) | right) << o;
    Keep2 |= ((K2 & ~step) | left) << o;
    ended |= (P3 & bz) << o;
  }
  constexpr uint32_t ABOVE = ~((1u << W) - 1u);
  g.Pending1 = (g.Pending1 & ABOVE) | Pending1;
  g.Pending2 = (g.Pending2 & ABOVE) | Pending2;
  g.Pending3 = (g.Pending3 & ABOVE) | Pending3;
  g.Keep1 = (g.Keep1 & ABOVE) | Keep1;
  g.Keep2 = (g.Keep2 & ABOVE) | Keep2;
  return ended;
}

#undef FOR_K

}  // namespace
