// The vector kernel for AVX-512 (F, DQ, VL): 8 double lanes per register, two registers
// per event, so that the float chains of 16 searches overlap.
#include <immintrin.h>

#include "kernel_body.h"

#ifndef PASS_EVENTS
#define PASS_EVENTS 3
#endif

namespace {

// GCC's unmasked forms of these instructions pass an undefined vector as the unused merge
// source and then warn that it is undefined; the zero-masking forms with every lane kept
// are the same instructions, with a defined source.
inline __m512i SHIFT_LEFT(__m512i a, unsigned n) { return _mm512_maskz_slli_epi64(0xFF, a, n); }
inline __m512i SHIFT_RIGHT(__m512i a, unsigned n) { return _mm512_maskz_srli_epi64(0xFF, a, n); }
inline __m512i SHIFT_RIGHT_ARITHMETIC(__m512i a, unsigned n) { return _mm512_maskz_srai_epi64(0xFF, a, n); }
inline __m512d WIDEN(__m256 a) { return _mm512_maskz_cvtps_pd(0xFF, a); }
inline __m256 NARROW(__m512d a) { return _mm512_maskz_cvtpd_ps(0xFF, a); }

struct V512 {
  typedef __m512d D;
  static constexpr int N = 8;
  static D set1(double a) { return _mm512_set1_pd(a); }
  static D load(const double* p) { return _mm512_loadu_pd(p); }
  static void store(double* p, D a) { _mm512_storeu_pd(p, a); }
  static D add(D a, D b) { return _mm512_add_pd(a, b); }
  static D sub(D a, D b) { return _mm512_sub_pd(a, b); }
  static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
  static D fmadd(D a, D b, D c) { return _mm512_fmadd_pd(a, b, c); }
  static D fmsub(D a, D b, D c) { return _mm512_fmsub_pd(a, b, c); }
  static D fnmadd(D a, D b, D c) { return _mm512_fnmadd_pd(a, b, c); }
  static D div(D a, D b) { return _mm512_div_pd(a, b); }
  static D abs(D a) { return _mm512_abs_pd(a); }
  // Lanes where a <= b, a < b (false where either is not a number); where mask is set, a.
  static unsigned le_mask(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  static unsigned lt_mask(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static D blend(unsigned mask, D a, D b) { return _mm512_mask_blend_pd(static_cast<__mmask8>(mask), b, a); }
  static D xor_low_bit_as_sign(D c, D kd) {
    const __m512i sign = SHIFT_LEFT(_mm512_castpd_si512(kd), 63);
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(c), sign));
  }
  static void log_split(D u, D& z, D& kd, D& inv, D& L) {
    const __m512i ix = _mm512_castpd_si512(u);
    const __m512i tmp = _mm512_sub_epi64(ix, _mm512_set1_epi64(static_cast<long long>(LOG_Z0_BITS)));
    const __m512i top = _mm512_and_si512(tmp, _mm512_set1_epi64(static_cast<long long>(LOG_EXPONENT_MASK)));
    z = _mm512_castsi512_pd(_mm512_sub_epi64(ix, top));
    kd = _mm512_cvtepi64_pd(SHIFT_RIGHT_ARITHMETIC(tmp, 52));
    // The permutes read the low four bits of each index.
    const __m512i cell = SHIFT_RIGHT(tmp, 48);
    inv = _mm512_permutex2var_pd(_mm512_load_pd(LOG_INV), cell, _mm512_load_pd(LOG_INV + 8));
    L = _mm512_permutex2var_pd(_mm512_load_pd(LOG_L), cell, _mm512_load_pd(LOG_L + 8));
  }
  // Lanes whose lo and hi round to different floats (compared as bit patterns, so that
  // a zero's sign counts); Fnext = float(hi) widened.
  static unsigned round_check(D lo, D hi, D& Fnext) {
    const __m256 flo = NARROW(lo);
    const __m256 fhi = NARROW(hi);
    Fnext = WIDEN(fhi);
    return _mm256_cmpneq_epi32_mask(_mm256_castps_si256(flo), _mm256_castps_si256(fhi));
  }
  static D widen_floats(const float* p) { return WIDEN(_mm256_loadu_ps(p)); }
  static void narrow_store(float* p, D a) { _mm256_storeu_ps(p, NARROW(a)); }
  static D round_to_float(D a) { return WIDEN(NARROW(a)); }
};

}  // namespace

// The only external name of this unit: its kernel, 16 lanes (two registers per event).
KernelInfo KERNEL_AVX512() {
  return KernelInfo{16, PASS_BODY<V512, 2, PASS_EVENTS, 16>, 8, PASS_BODY<V512, 1, PASS_EVENTS, 16>,
                    PREPARE_BODY<V512>, TERMS_BODY<V512>, FEED_BODY<V512, 16>};
}
