// What tests, tools and the benchmark look at inside the engine (engine_probe.h): single
// FUNCTI evaluations and golden-section steps through a worker's own lanes, and the
// kernels' terms.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch.h"
#include "engine_probe.h"
#include "scheduler.h"

// Evaluates FUNCTI for nCases (A, FI, Omega) cases with one worker, L cases per pass, tables
// chosen as for a single worker, and returns how many terms the passes took again with std::cos
// and std::log.
int64_t FUNCTI_CASES(EngineKind kind, int32_t nCases, const float* A, const float* FI,
                     const float* Omega, int32_t nTimes, const float* Times, float T0, float* F,
                     EngineTables tables, EngineCounts* counts) {
  Worker W;
  const KernelInfo kernel = KERNEL_OF(kind);
  ALLOCATE_WORKER(W, kernel, nTimes, USE_TABLES(kernel, nTimes, tables, 1));
  W.Times = Times;
  W.T0 = T0;
  const int L = W.Kernel.nLanes;
  float fi[LANES_MAX] = {};
  for (int32_t c0 = 0; c0 < nCases; c0 += L) {
    uint32_t busy = 0;
    for (int l = 0; l < L && c0 + l < nCases; ++l) {
      // With window -1 and no layout set, LANE_TIMES gives back W.Times, so every case uses the
      // given Times.
      LOAD_LANE(W, l, -1, Omega[c0 + l]);
      fi[l] = FI[c0 + l];
      // The case's own |FI| bounds the phase, so LANE_FAST decides each lane's fast domain for
      // that phase alone.
      SET_AMPLITUDE(W, l, A[c0 + l], std::fabs(static_cast<double>(fi[l])));
      busy |= 1u << l;
    }
    // A short last group only sets its own bits: for nCases 20 and L 16, busy is 0xF on the second
    // pass.
    EVALUATE_LANES(W, busy, fi);
    for (int l = 0; l < L && c0 + l < nCases; ++l) F[c0 + l] = W.Pass.F[l];
  }
  if (counts != nullptr) ADD_COUNTS(*counts, W.Counts);
  return W.Counts.nRecomputed;
}

void GOLDEN_FEED_CASES(EngineKind kind, int32_t nRecords, GoldenSearch* records, const float* values,
                       const bool* busy, bool* more) {
  const KernelInfo kernel = KERNEL_OF(kind);
  const int L = kernel.nLanes;
  for (int32_t c0 = 0; c0 < nRecords; c0 += L) {
    GoldenLanes g{};
    float v[LANES_MAX] = {};
    uint32_t mask = 0;
    const int n = static_cast<int>(std::min<int32_t>(L, nRecords - c0));
    for (int l = 0; l < n; ++l) {
      GOLDEN_LANE_PUT(g, l, records[c0 + l]);
      v[l] = values[c0 + l];
      if (busy[c0 + l]) mask |= 1u << l;
    }
    // Only busy lanes are stepped; ended never holds a lane outside mask.
    const uint32_t ended = kernel.Feed(g, v, mask);
    for (int l = 0; l < n; ++l) {
      records[c0 + l] = GOLDEN_LANE_GET(g, l);
      // A record that was not busy gets more set to true.
      more[c0 + l] = ((ended >> l) & 1u) == 0;
    }
  }
}

bool KERNEL_TERMS(EngineKind kind, const double* y, const double* FI, const double* cFI, const double* sFI,
                  const double* A, int32_t nValues, double* x, double* c, double* t, double* sn) {
  const KernelInfo kernel = KERNEL_OF(kind);
  // The portable kind has no Terms, so the outputs are left untouched.
  if (kernel.Terms == nullptr) return false;
  kernel.Terms(y, FI, cFI, sFI, A, nValues, x, c, t, sn);
  return true;
}

OptionTaker TAKE_ENGINE_KIND(int& kind) {
  return [&kind](std::string_view name) {
    EngineKind k = ENGINE_PORTABLE;
    // An unknown name leaves kind as it was; kind is captured by reference and must outlive the
    // taker.
    if (!ENGINE_NAMED(std::string(name).c_str(), k)) return false;
    kind = static_cast<int>(k);
    return true;
  };
}

const char* ENGINE_KIND_FAULT() {
  // Built once: three kinds give "takes X, Y or Z", and the pointer stays valid for the program's
  // life.
  static const std::string fault = [] {
    const std::vector<EngineKind>& kinds = ENGINE_KINDS();
    std::string s = "takes ";
    for (size_t i = 0; i < kinds.size(); ++i) {
      s += i == 0 ? "" : i + 1 == kinds.size() ? " or " : ", ";
      s += ENGINE_NAME(kinds[i]);
    }
    return s;
  }();
  return fault.c_str();
}
