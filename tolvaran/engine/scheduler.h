// The scheduler's worker: lanes, tables and records, and the steps that load a lane,
// set its amplitude and evaluate FUNCTI for all busy lanes at once (scheduler.cpp). The
// scan's scheduler and the probes (probes.cpp) both drive workers through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine_probe.h"
#include "lanes.h"
#include "likelihood.h"
#include "search.h"

// Doubles on a 64-byte boundary, so that a row of lanes is one or two aligned lines. They
// start at zero, so that the rows of lanes that hold no search are defined values.
struct AlignedDoubles {
  std::unique_ptr<double[]> Store;
  double* Data = nullptr;
  void ALLOCATE(size_t n) {
    Store.reset(new double[n + 8]());
    const uintptr_t p = reinterpret_cast<uintptr_t>(Store.get());
    Data = reinterpret_cast<double*>((p + 63) & ~uintptr_t(63));
  }
};

struct Lane {
  int64_t g = -1;        // the lane's item: its search index in scan order, or its place in a list; -1 while idle
  int32_t iWindow = -1;  // window (0-based) of the lane's search
  float Omega = 0.0f;
  float TLast = 0.0f;    // the last of the lane's times
  float T = 0.0f;        // FUNCTI's T: TLast - T0, rounded to float
  double Reach = 0.0;    // LANE_REACH of the lane's search
  GoldenSearch Amp;      // the amplitude search; the phase search's record is in the worker's GoldenLanes
  float BoundA = -1.0f;  // the amplitude whose TERM_BOUND the pass's Bound holds
};

// One worker's lanes and tables. Its lanes' times are the scan's windows (Layout and
// EventTimes set: each normalised, so T0 = 0) or one given set (Times and T0).
struct Worker {
  KernelInfo Kernel{1, nullptr, 0, nullptr, nullptr, nullptr, nullptr};
  bool bTables = false;  // the kernel works from tables (Rows), else from the times (TimeRows)
  int nLanesUsed = 1;   // of the kernel's lanes, this worker fills at most so many
  int32_t nTimes = 0;
  float T0 = 0.0f;
  const ScanLayout* Layout = nullptr;
  const float* EventTimes = nullptr;
  const float* Times = nullptr;
  AlignedDoubles Rows;               // nTimes rows of 3 nLanes doubles (with tables)
  std::unique_ptr<double[]> Td;      // one lane's times less T0, and the preparation's work
  std::unique_ptr<float[]> TimeRows;  // nTimes rows of nLanes floats (vector kinds without tables)
  std::unique_ptr<float[]> Scratch;  // one normalised window
  int32_t iScratchWindow = -1;
  Lane Lanes[LANES_MAX];
  GoldenLanes Phase{};   // the lanes' phase searches
  uint32_t FastLanes = 0;  // lanes the kernel may take at their amplitude (LANE_FAST)
  PassLanes Pass{};
  EngineCounts Counts;
};

// Lane l of the records as a GoldenSearch, and back.
GoldenSearch GOLDEN_LANE_GET(const GoldenLanes& g, int l);
void GOLDEN_LANE_PUT(GoldenLanes& g, int l, const GoldenSearch& s);

// The portable kind's "kernel": no vector pass; its lanes call FUNCTI and step their
// phase records one by one with GOLDEN_FEED.
KernelInfo KERNEL_PORTABLE();

// Whether nWorkers workers of the kernel keep tables for windows of nTimes events: while
// they fit the table limits (scheduler.cpp), unless the mode says otherwise.
bool USE_TABLES(const KernelInfo& kernel, int32_t nTimes, EngineTables mode, int nWorkers);

// Takes a worker's storage; the caller has checked it (WORKER_STORAGE) and named it.
void ALLOCATE_WORKER(Worker& W, const KernelInfo& kernel, int32_t nTimes, bool bTables);

// Gives lane l a search of angular frequency Omega over the times of window iWindow (any
// value when the worker has given times): its last time, its reach, and its table or its
// column of the time rows.
void LOAD_LANE(Worker& W, int l, int32_t iWindow, float Omega);

// Sets lane l's amplitude, after LOAD_LANE: the pass's A and Bound, and whether the kernel
// may take the lane for phases up to FIMax in magnitude.
void SET_AMPLITUDE(Worker& W, int l, float A, double FIMax);

// One FUNCTI evaluation for each lane whose bit is set in busy, at its amplitude
// (SET_AMPLITUDE) and phase FI[l]: W.Pass.F[l] receives exactly FUNCTI's float. Lanes the
// kernel can take make one pass together, their heads computed in the lanes too
// (FUNCTI_HEAD for those the kernel cannot certify); the others are evaluated the plain way.
void EVALUATE_LANES(Worker& W, uint32_t busy, const float* FI);

// Adds part's counts to total.
void ADD_COUNTS(EngineCounts& total, const EngineCounts& part);
