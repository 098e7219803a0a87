// What tests, tools and the benchmark look at inside the fast engine; the program itself
// does not use this header.
#pragma once

#include <cstdint>

#include "command_line.h"
#include "engine.h"
#include "likelihood.h"

// What a scan cost: FUNCTI evaluations (one per lane and pass), those of them made the
// plain way, the terms the kernels recomputed, and the heads the kernels left to
// FUNCTI_HEAD.
struct EngineCounts {
  int64_t nEvaluations = 0;
  int64_t nPlainEvaluations = 0;
  int64_t nRecomputed = 0;
  int64_t nPlainHeads = 0;
};

// Whether the vector kernels work from per-search tables of cosines and sines or take
// every cosine directly from the times. The engine keeps tables while they fit the cache;
// tests force either way.
enum EngineTables { TABLES_AUTO, TABLES_ALWAYS, TABLES_NEVER };

// SEARCH_FAST (SEARCH_FAST_FIT when Amplitude or Phase is set), adding what it cost to
// counts (which may be null).
void SEARCH_FAST_COUNTED(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik,
                         const ScanProgress& progress, EngineKind kind, int nThreads, EngineCounts* counts,
                         EngineTables tables = TABLES_AUTO, float* Amplitude = nullptr, float* Phase = nullptr);

// FUNCTI for nCases (A, FI, Omega) triples over one set of times, through the very lanes
// and steps a scan's worker takes, lanes filled side by side; the same floats FUNCTI
// gives. Returns the number of terms that were recomputed with std::cos and std::log, and
// adds what it cost to counts (which may be null).
int64_t FUNCTI_CASES(EngineKind kind, int32_t nCases, const float* A, const float* FI,
                     const float* Omega, int32_t nTimes, const float* Times, float T0, float* F,
                     EngineTables tables = TABLES_AUTO, EngineCounts* counts = nullptr);

// GOLDEN_FEED(records[i], values[i]) for each record whose busy[i] is set, through the
// kind's lanes (its kernel's step of all lanes at once); more[i] receives what GOLDEN_FEED
// returns (true for a record that is not busy), and the records are left as the step leaves them.
void GOLDEN_FEED_CASES(EngineKind kind, int32_t nRecords, GoldenSearch* records, const float* values,
                       const bool* busy, bool* more);

// The lane's bound B' of the vector kernels' check for amplitude A: a bound E on the fast
// term minus FUNCTI's term, widened for the rounding of t -+ B' (derived in
// error_bounds.cpp, beside the definition).
double TERM_BOUND(double A);

// The kernel's cosine and term for nValues arguments (see KernelInfo::Terms in lanes.h),
// for measuring their errors. Returns false, computing nothing, for a kind without a
// vector kernel or one the processor does not run.
bool KERNEL_TERMS(EngineKind kind, const double* y, const double* FI, const double* cFI, const double* sFI,
                  const double* A, int32_t nValues, double* x, double* c, double* t, double* sn);

// The tools' --engine and --kind options: the taker of a kind's name, which refuses a
// name no kind has, and what a refused name draws, naming every kind of the table.
OptionTaker TAKE_ENGINE_KIND(int& kind);
const char* ENGINE_KIND_FAULT();
