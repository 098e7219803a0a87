// The fast search engine: the same DeltaLogLik as SEARCH_REFERENCE, to the float bit,
// from many searches run side by side in vector lanes on every core.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "search.h"

// The kinds, one per row of the kinds' table (dispatch.cpp), slowest first.
enum EngineKind { ENGINE_PORTABLE = 0, ENGINE_AVX2 = 1, ENGINE_AVX512 = 2 };

// Every kind, in the table's order, supported here or not.
const std::vector<EngineKind>& ENGINE_KINDS();

// The kind's name as tools and tests spell it ("portable", "avx2", "avx512"), and the
// instructions its kernel needs.
const char* ENGINE_NAME(EngineKind kind);
const char* ENGINE_INSTRUCTION_SET(EngineKind kind);

// The kind called name; false, leaving kind alone, for a name no kind has.
bool ENGINE_NAMED(const char* name, EngineKind& kind);

// Whether the kind is compiled in and the running processor (and its operating system)
// supports the instructions it needs. ENGINE_PORTABLE is always supported.
bool ENGINE_SUPPORTED(EngineKind kind);

// The fastest supported kind (the last supported row of the table); chosen once, from
// the processor's features.
EngineKind ENGINE_BEST();

// std::thread::hardware_concurrency(), at least 1.
int ENGINE_THREADS();

// Same contract as SEARCH_REFERENCE: DeltaLogLik[RESULT_SLOT(layout, m, p)] receives
// exactly the float FIND_AFI gives, whatever the kind and the thread count. progress(m, p)
// is called from the calling thread only, in scan order, once (m, p) and every search
// before it are done. Work storage is obtained before any search starts; a shortage ends
// the program, naming the engine's storage. An unsupported kind falls back to
// ENGINE_PORTABLE; nThreads below 1 counts as 1. An exception thrown by progress stops
// the workers and reaches the caller once they have ended.
void SEARCH_FAST(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik, const ScanProgress& progress,
                 EngineKind kind, int nThreads);

// SEARCH_FAST that also fills Amplitude and Phase (either may be null) at each result's
// slot with the A and FI that FIND_AFI leaves: the final amplitude and phase, at which
// the DeltaLogLik was evaluated. Bit for bit SEARCH_REFERENCE_FIT's.
void SEARCH_FAST_FIT(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik, float* Amplitude,
                     float* Phase, const ScanProgress& progress, EngineKind kind, int nThreads);

// The number of a list's searches done, counted from its first: the searches 0 .. nDone - 1.
typedef std::function<void(int64_t nDone)> ListProgress;

// The searches of a list, on the same workers as SEARCH_FAST: Searches[i] is a search
// index in scan order, (m - 1) nPeriods + (p - 1) for window m and period node p, each in
// 0 .. SEARCH_COUNT(layout) - 1, in any order and any number of times; Values[i] receives
// exactly the float FIND_AFI gives for it, whatever the kind and the thread count. Any
// lane takes any search of the list, so searches of every window and node share the
// vector passes. Storage, kinds, threads and a failure of progress as in SEARCH_FAST;
// progress, when set, is called from the calling thread only, each time more of the
// list's first searches are done. An empty list does nothing.
void SEARCH_FAST_LIST(const ScanLayout& layout, const float* EventTimes, const int64_t* Searches, int64_t nSearches,
                      float* Values, EngineKind kind, int nThreads, const ListProgress& progress = nullptr);

// SEARCH_FAST as a scan's search engine, with the kind and thread count it carries.
SearchEngine FAST_SEARCH_ENGINE(EngineKind kind, int nThreads);
// The engine tolvaran scans with: ENGINE_BEST() on ENGINE_THREADS() threads.
SearchEngine FAST_SEARCH_ENGINE();
