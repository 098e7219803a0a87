// avx2_instructions: every AVX2 and FMA instruction the AVX2 kernel's vector layer uses,
// each run alone over the same pseudo-random operands (kernel-like values, special values
// and random bit patterns), one line per instruction: its name, the operands' count and a
// hash of every result bit. Run on the processor and under an emulator, the two outputs
// differ exactly in the lines of the instructions the emulator computes differently;
// "avx2_instructions NAME" prints that instruction's first operands and results. The
// register an instruction names can matter as well: the last lines gather with the index
// in each vector register in turn (the kernel's gathers take whichever register the
// compiler chose).
// Run by hand (it is no test); needs a processor with AVX2 and FMA.
#include <immintrin.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int N_CASES = 1 << 16;

uint64_t SPLITMIX(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Operand i of stream k: a kernel-like double (|x| up to 2^24, tiny and near-1 values), a
// special value, or a random bit pattern.
double OPERAND(uint64_t& s) {
  const uint64_t u = SPLITMIX(s);
  double d;
  switch (u % 8) {
    case 0: {
      const uint64_t bits = SPLITMIX(s);
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case 1: {
      static const double special[] = {0.0, -0.0, 1.0, -1.0, 0.5, 0x1p-1074, 0x1p-1022, 1e308, -1e308,
                                       __builtin_inf(), -__builtin_inf(), __builtin_nan(""), 0x1.8p52, 0x1p24};
      return special[SPLITMIX(s) % (sizeof special / sizeof special[0])];
    }
    case 2: return 1.0 + static_cast<double>(static_cast<int64_t>(SPLITMIX(s) >> 11) - (1ll << 52)) * 0x1p-60;
    default: return static_cast<double>(static_cast<int64_t>(SPLITMIX(s) >> 11) - (1ll << 52)) * 0x1p-28;
  }
}

uint64_t FNV(uint64_t h, const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
  return h;
}

struct Instruction {
  const char* Name;
  // Result bytes (up to 32) from three 4-double operands.
  std::function<void(const double* a, const double* b, const double* c, unsigned char* out)> Run;
  int nOutBytes;
};

__m256d LD(const double* p) { return _mm256_loadu_pd(p); }
void ST(unsigned char* out, __m256d v) { _mm256_storeu_pd(reinterpret_cast<double*>(out), v); }
void STI(unsigned char* out, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v); }

alignas(64) const double TABLE[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::vector<Instruction> INSTRUCTIONS() {
  return {
      {"vaddpd", [](const double* a, const double* b, const double*, unsigned char* o) { ST(o, _mm256_add_pd(LD(a), LD(b))); }, 32},
      {"vsubpd", [](const double* a, const double* b, const double*, unsigned char* o) { ST(o, _mm256_sub_pd(LD(a), LD(b))); }, 32},
      {"vmulpd", [](const double* a, const double* b, const double*, unsigned char* o) { ST(o, _mm256_mul_pd(LD(a), LD(b))); }, 32},
      {"vdivpd", [](const double* a, const double* b, const double*, unsigned char* o) { ST(o, _mm256_div_pd(LD(a), LD(b))); }, 32},
      {"vfmadd", [](const double* a, const double* b, const double* c, unsigned char* o) { ST(o, _mm256_fmadd_pd(LD(a), LD(b), LD(c))); }, 32},
      {"vfmsub", [](const double* a, const double* b, const double* c, unsigned char* o) { ST(o, _mm256_fmsub_pd(LD(a), LD(b), LD(c))); }, 32},
      {"vfnmadd", [](const double* a, const double* b, const double* c, unsigned char* o) { ST(o, _mm256_fnmadd_pd(LD(a), LD(b), LD(c))); }, 32},
      {"vandnpd", [](const double* a, const double* b, const double*, unsigned char* o) { ST(o, _mm256_andnot_pd(LD(a), LD(b))); }, 32},
      {"vcmppd_le_oq+vmovmskpd", [](const double* a, const double* b, const double*, unsigned char* o) {
         const int m = _mm256_movemask_pd(_mm256_cmp_pd(LD(a), LD(b), _CMP_LE_OQ));
         std::memcpy(o, &m, 4);
       }, 4},
      {"vcmppd_lt_oq+vmovmskpd", [](const double* a, const double* b, const double*, unsigned char* o) {
         const int m = _mm256_movemask_pd(_mm256_cmp_pd(LD(a), LD(b), _CMP_LT_OQ));
         std::memcpy(o, &m, 4);
       }, 4},
      {"vblendvpd", [](const double* a, const double* b, const double* c, unsigned char* o) { ST(o, _mm256_blendv_pd(LD(a), LD(b), LD(c))); }, 32},
      {"vpcmpeqq", [](const double* a, const double* b, const double*, unsigned char* o) {
         STI(o, _mm256_cmpeq_epi64(_mm256_castpd_si256(LD(a)), _mm256_castpd_si256(LD(b))));
       }, 32},
      {"vpsllq_63", [](const double* a, const double*, const double*, unsigned char* o) { STI(o, _mm256_slli_epi64(_mm256_castpd_si256(LD(a)), 63)); }, 32},
      {"vpsrlq_52", [](const double* a, const double*, const double*, unsigned char* o) { STI(o, _mm256_srli_epi64(_mm256_castpd_si256(LD(a)), 52)); }, 32},
      {"vpsrlq_48", [](const double* a, const double*, const double*, unsigned char* o) { STI(o, _mm256_srli_epi64(_mm256_castpd_si256(LD(a)), 48)); }, 32},
      {"vpaddq", [](const double* a, const double* b, const double*, unsigned char* o) {
         STI(o, _mm256_add_epi64(_mm256_castpd_si256(LD(a)), _mm256_castpd_si256(LD(b))));
       }, 32},
      {"vpsubq", [](const double* a, const double* b, const double*, unsigned char* o) {
         STI(o, _mm256_sub_epi64(_mm256_castpd_si256(LD(a)), _mm256_castpd_si256(LD(b))));
       }, 32},
      {"vpand/vpor/vpxor", [](const double* a, const double* b, const double* c, unsigned char* o) {
         const __m256i x = _mm256_castpd_si256(LD(a)), y = _mm256_castpd_si256(LD(b)), z = _mm256_castpd_si256(LD(c));
         STI(o, _mm256_xor_si256(_mm256_or_si256(_mm256_and_si256(x, y), z), y));
       }, 32},
      {"vgatherqpd", [](const double* a, const double*, const double*, unsigned char* o) {
         uint64_t bits[4];
         std::memcpy(bits, a, sizeof bits);
         const __m256i index = _mm256_setr_epi64x(static_cast<long long>(bits[0] & 15), static_cast<long long>(bits[1] & 15),
                                                  static_cast<long long>(bits[2] & 15), static_cast<long long>(bits[3] & 15));
         ST(o, _mm256_i64gather_pd(TABLE, index, 8));
       }, 32},
      {"vcvtpd2ps", [](const double* a, const double*, const double*, unsigned char* o) {
         _mm_storeu_ps(reinterpret_cast<float*>(o), _mm256_cvtpd_ps(LD(a)));
       }, 16},
      {"vcvtps2pd", [](const double* a, const double*, const double*, unsigned char* o) {
         ST(o, _mm256_cvtps_pd(_mm_loadu_ps(reinterpret_cast<const float*>(a))));
       }, 32},
      {"vpcmpeqd+vmovmskps", [](const double* a, const double* b, const double*, unsigned char* o) {
         const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
         const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
         const int m = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(x, y)));
         std::memcpy(o, &m, 4);
       }, 4},
  };
}

// vgatherqpd with its index in each vector register in turn: VSIB takes any register as
// the index, also ymm4, whose SIB code 100b means "no index" in ordinary addressing.
alignas(64) const double GATHERED[16] = {100, 101, 102, 103, 104, 105, 106, 107,
                                         108, 109, 110, 111, 112, 113, 114, 115};
#define GATHER_WITH_INDEX(IDX, MASK, DST)                                                                   \
  {                                                                                                        \
    alignas(32) const int64_t index[4] = {9, 3, 15, 1};                                                    \
    alignas(32) double out[4];                                                                             \
    asm volatile("vmovdqa (%1), %%ymm" #IDX "\n\tvpcmpeqd %%ymm" #MASK ", %%ymm" #MASK ", %%ymm" #MASK       \
                 "\n\tvxorpd %%ymm" #DST ", %%ymm" #DST ", %%ymm" #DST "\n\tvgatherqpd %%ymm" #MASK            \
                 ", (%2,%%ymm" #IDX ",8), %%ymm" #DST "\n\tvmovapd %%ymm" #DST ", (%0)"                        \
                 :                                                                                         \
                 : "r"(out), "r"(index), "r"(GATHERED)                                                     \
                 : "xmm" #IDX, "xmm" #MASK, "xmm" #DST, "memory");                                        \
    std::printf("vgatherqpd, index in ymm%-2d (elements 9 3 15 1)  %g %g %g %g\n", IDX, out[0], out[1], out[2], \
                out[3]);                                                                                   \
  }

void GATHERS_BY_INDEX_REGISTER() {
  GATHER_WITH_INDEX(0, 1, 2) GATHER_WITH_INDEX(1, 2, 3) GATHER_WITH_INDEX(2, 3, 4) GATHER_WITH_INDEX(3, 4, 5)
  GATHER_WITH_INDEX(4, 5, 6) GATHER_WITH_INDEX(5, 6, 7) GATHER_WITH_INDEX(6, 7, 8) GATHER_WITH_INDEX(7, 8, 9)
  GATHER_WITH_INDEX(8, 9, 10) GATHER_WITH_INDEX(9, 10, 11) GATHER_WITH_INDEX(10, 11, 12) GATHER_WITH_INDEX(11, 12, 13)
  GATHER_WITH_INDEX(12, 13, 14) GATHER_WITH_INDEX(13, 14, 15) GATHER_WITH_INDEX(14, 15, 0) GATHER_WITH_INDEX(15, 0, 1)
}

}  // namespace

int main(int argc, char** argv) {
  const char* show = argc > 1 ? argv[1] : nullptr;
  for (const Instruction& ins : INSTRUCTIONS()) {
    if (show != nullptr && std::strcmp(show, ins.Name) != 0) continue;
    uint64_t s = 12345;
    uint64_t h = 0xCBF29CE484222325ull;
    for (int i = 0; i < N_CASES; ++i) {
      alignas(32) double a[4], b[4], c[4];
      for (int l = 0; l < 4; ++l) {
        a[l] = OPERAND(s);
        b[l] = i % 3 == 0 ? a[l] : OPERAND(s);  // equal operands now and then, for the comparisons
        c[l] = OPERAND(s);
      }
      alignas(32) unsigned char out[32] = {};
      ins.Run(a, b, c, out);
      h = FNV(h, out, static_cast<size_t>(ins.nOutBytes));
      if (show != nullptr && i < 64) {
        std::printf("%5d", i);
        for (int l = 0; l < 4; ++l) std::printf(" %a,%a,%a", a[l], b[l], c[l]);
        std::printf(" ->");
        for (int k = 0; k < ins.nOutBytes; ++k) std::printf("%02x", out[k]);
        std::printf("\n");
      }
    }
    std::printf("%-26s %d x 4 lanes  hash %016llx\n", ins.Name, N_CASES, static_cast<unsigned long long>(h));
  }
  if (show == nullptr) GATHERS_BY_INDEX_REGISTER();
  return 0;
}
