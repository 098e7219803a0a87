// The simulations' search engine: the scan's own searches (FIND_AFI's golden-section
// steps over amplitude and phase, FUNCTI_HEAD's head), with each evaluation's sum over
// the window's events taken from the window's trigonometric moments instead of event by
// event. For amplitude A, s = sqrt(1 - A^2) and r = A / (1 + s),
//   log(1 + A cos x) = log((1 + s) / 2) + 2 sum_k>=1 (-1)^(k+1) (r^k / k) cos(k x),
// so that, with the moments M_k = sum_j exp(i k y_j), y_j = t_j Omega, the window's sum is
//   n log((1 + s) / 2) + sum_k 2 (-1)^(k+1) (r^k / k) Re(M_k exp(i k FI)),
// a series whose cost does not depend on the window's length. It is cut after the first
// K terms whose tail, at most 2 n r^(K+1) / ((K + 1)(1 - r)), is below MOMENT_TOLERANCE;
// amplitudes so near 1 that K would pass MOMENT_TERMS_MAX take the plain sum.
//
// Not bit for bit the scan's floats: the sum is formed in double, not as FUNCTI's chain
// of float roundings, so an increment differs from the exact engine's by about that
// chain's rounding (a few units of the float's last place), and, rarely, a search whose
// two trial values lie that close takes the other branch. So the engine watches its
// comparisons: a search that compares two values within the margin MOMENT_AGREEMENT
// (moment_kernel.h) of each other while its bracket is still wide and an end of it may
// hold another maximum is searched again on the exact engine, at the end of the run, and
// its value is the exact one. Every other search takes the exact engine's path and ends
// within that margin of its value (measured in README.md).
//
// Except at its end: once a bracket is narrow (MOMENT_FINISH_REACH of its interval) and
// holds a maximum inside, the golden steps that remain only wander over the maximum's top
// within the float chain's rounding, so the search ends at the vertex of the parabola
// through the bracket's ends and kept point instead, with one evaluation there. The
// amplitude search does so only where the phase searches at its three points took the
// same turns (one branch of its profile: a phase search that turns to another maximum
// makes the profile jump, and there the golden steps decide which branch the search ends
// on).
//
// Each worker thread runs MOMENT_LANES searches side by side, each lane with its own
// golden-section records, and evaluates all its lanes' series in one vector pass
// (moment_kernel.h); a lane whose search ends takes the next one. A lane's value is
// formed by the same operations whatever the other lanes hold and whatever the
// instruction set, so the results depend neither on the thread count nor on the
// processor.
#pragma once

#include <cstdint>
#include <vector>

#include "engine.h"
#include "moment_kernel.h"
#include "search.h"

// The series' truncation error, absolute, for a window's whole sum.
constexpr double MOMENT_TOLERANCE = 1.0e-8;
// The series takes a multiple of MOMENT_BLOCK terms, at most MOMENT_TERMS_MAX; beyond,
// the plain sum.
constexpr int32_t MOMENT_BLOCK = 4;
constexpr int32_t MOMENT_TERMS_MAX = 256;

// One window at one angular frequency: cos y_j and sin y_j, the moments computed so far
// and the powers exp(i nMoments y_j) that extend them. The per-event arrays hold nPadded
// entries (a multiple of MOMENT_EVENT_BLOCK), those beyond the events zero.
struct MomentWindow {
  int32_t nTimes = 0, nPadded = 0;
  float Omega = 0.0f;
  double InvOmega = 1.0;
  float TLast = 0.0f;
  double CosEnd = 1.0, SinEnd = 0.0;  // cos and sin of T Omega, T the window's float length
  std::vector<float> Times;           // the times, padded
  std::vector<double> Cos, Sin;       // per event
  std::vector<double> PowRe, PowIm;   // per event: exp(i nMoments y_j)
  std::vector<double> Work;           // per event: the plain sum's logarithms
  std::vector<double> C, S;           // C[k - 1] + i S[k - 1] = M_k, k = 1 .. nMoments
  int32_t nMoments = 0;
};

// The series of one amplitude: nTerms (0 for A = 0, -1 for the plain sum) and the
// coefficients Alpha[k - 1] = c_k C_k, Beta[k - 1] = c_k S_k with
// c_k = 2 (-1)^(k+1) r^k / k, and the constant n log((1 + s) / 2).
struct MomentAmplitude {
  float A = 0.0f;
  int32_t nTerms = 0;
  double Base = 0.0;
  float AtZero = 0.0f;  // the value at FI = 0, for the engine's watch (not a number for the plain sum)
  std::vector<double> Alpha, Beta;
};

// Loads window Times (nTimes >= 1 values, starting at 0 as normalised windows do) at
// angular frequency Omega.
void MOMENT_WINDOW_LOAD(MomentWindow& w, const float* Times, int32_t nTimes, float Omega,
                        const MomentKernel& kernel);
void MOMENT_WINDOW_LOAD(MomentWindow& w, const float* Times, int32_t nTimes, float Omega);

// Prepares amplitude A (in [0, 1]) for the window, extending its moments as needed.
void MOMENT_AMPLITUDE(MomentWindow& w, float A, MomentAmplitude& a, const MomentKernel& kernel);
void MOMENT_AMPLITUDE(MomentWindow& w, float A, MomentAmplitude& a);

// FUNCTI(A, FI, Omega, nTimes, Times, 0) through the series, for the prepared amplitude,
// by the kernel of the given kind (by default the best the processor runs): the same
// float the engine's lanes give.
float MOMENT_FUNCTI(MomentWindow& w, const MomentAmplitude& a, float FI, EngineKind kind = ENGINE_BEST());

// The engine: the scan's question (DeltaLogLik for every window and period node) answered
// with the series, on nThreads threads (at least 1) with the kernel of the given kind;
// progress as SearchEngine's contract.
void SEARCH_MOMENTS(const ScanLayout& layout, const float* EventTimes, float* DeltaLogLik,
                    const ScanProgress& progress, int nThreads, EngineKind kind = ENGINE_BEST());
SearchEngine MOMENT_SEARCH_ENGINE(int nThreads);
