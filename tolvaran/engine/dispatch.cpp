// Dispatch: the kinds' table, and the choice of a kind from the processor's features.
#include "dispatch.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "scheduler.h"

namespace {

bool ALWAYS() { return true; }

#if defined(TOLVARAN_ENGINE_X86)
bool HAS_AVX2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
bool HAS_AVX512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vl");
}
constexpr KernelInfo (*AVX2_KERNEL)() = KERNEL_AVX2;
constexpr KernelInfo (*AVX512_KERNEL)() = KERNEL_AVX512;
#else
// Built without the vector kernels: their kinds keep their names but never run.
bool HAS_AVX2() { return false; }
bool HAS_AVX512() { return false; }
constexpr KernelInfo (*AVX2_KERNEL)() = KERNEL_PORTABLE;
constexpr KernelInfo (*AVX512_KERNEL)() = KERNEL_PORTABLE;
#endif

// Slowest first: ENGINE_BEST is the last row the processor runs.
constexpr EngineKindRow KIND_TABLE[] = {
    {ENGINE_PORTABLE, "portable", "none (FUNCTI in every lane)", ALWAYS, KERNEL_PORTABLE},
    {ENGINE_AVX2, "avx2", "AVX2 and FMA", HAS_AVX2, AVX2_KERNEL},
    {ENGINE_AVX512, "avx512", "AVX-512 F, DQ and VL", HAS_AVX512, AVX512_KERNEL},
};
constexpr int N_KINDS = sizeof(KIND_TABLE) / sizeof(KIND_TABLE[0]);

// Row i is kind i, so that a kind finds its row by its value.
constexpr bool TABLE_IN_KIND_ORDER() {
  for (int i = 0; i < N_KINDS; ++i) {
    if (KIND_TABLE[i].Kind != static_cast<EngineKind>(i)) return false;
  }
  return true;
}
static_assert(TABLE_IN_KIND_ORDER(), "the kinds' table must list the kinds in their order");

}  // namespace

const EngineKindRow& ENGINE_KIND_ROW(EngineKind kind) {
  const int i = static_cast<int>(kind);
  // A value outside the enumeration is a caller's fault; the portable row is always safe.
  return i >= 0 && i < N_KINDS ? KIND_TABLE[i] : KIND_TABLE[0];
}

const std::vector<EngineKind>& ENGINE_KINDS() {
  static const std::vector<EngineKind> kinds = [] {
    std::vector<EngineKind> k;
    for (const EngineKindRow& row : KIND_TABLE) k.push_back(row.Kind);
    return k;
  }();
  return kinds;
}

const char* ENGINE_NAME(EngineKind kind) { return ENGINE_KIND_ROW(kind).Name; }

const char* ENGINE_INSTRUCTION_SET(EngineKind kind) { return ENGINE_KIND_ROW(kind).InstructionSet; }

bool ENGINE_NAMED(const char* name, EngineKind& kind) {
  for (const EngineKindRow& row : KIND_TABLE) {
    if (std::strcmp(row.Name, name) == 0) {
      kind = row.Kind;
      return true;
    }
  }
  return false;
}

bool ENGINE_SUPPORTED(EngineKind kind) {
  const int i = static_cast<int>(kind);
  return i >= 0 && i < N_KINDS && ENGINE_KIND_ROW(kind).Supported();
}

EngineKind ENGINE_BEST() {
  static const EngineKind best = [] {
    EngineKind k = ENGINE_PORTABLE;
    for (const EngineKindRow& row : KIND_TABLE) {
      if (row.Supported()) k = row.Kind;
    }
    return k;
  }();
  return best;
}

int ENGINE_THREADS() {
  const unsigned n = std::thread::hardware_concurrency();
  return n < 1 ? 1 : static_cast<int>(std::min(n, 1024u));
}

KernelInfo KERNEL_OF(EngineKind kind) {
  return ENGINE_SUPPORTED(kind) ? ENGINE_KIND_ROW(kind).Kernel() : KERNEL_PORTABLE();
}
