// What a researcher reads from a cell besides its significance: the fitted modulation
// depth with its 95 % interval, and the time of the rate's maximum.
//
// The model of a cell is the scan's: in a window's normalised time tau the rate is
// mu (1 + A cos(Omega tau + FI)). The search that gave the cell's DeltaLogLik (FIND_AFI)
// also leaves the amplitude A and the phase FI at which it was evaluated; the engine
// returns them with each DeltaLogLik.
//
// The interval is the profile-likelihood one: the amplitudes whose profile, the maximum
// over phase of the log-likelihood increment at that fixed amplitude, lies within
// PROFILE_DROP of the cell's maximum. Twice the drop is the 95 % point of chi-square with
// one degree of freedom (Wilks); where the profile stays within the drop up to an end of
// [0, 1], the interval reaches that end. The profile is the increment of the search's
// model (FUNCTI's), maximised over phase by Newton's method from the search's phase and
// taken in double precision: the interval needs the profile to a few digits, not
// FIND_FI's float chain, and Newton's few passes cost a tenth of FIND_FI's.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "layout.h"
#include "ranks.h"
#include "search.h"

// Half the 95 % point of chi-square with one degree of freedom, 3.841459 / 2.
constexpr double PROFILE_DROP = 1.9207294;

// One search's data for its profile: the window's normalised times (T0 = 0) taken at the
// angular frequency Omega, as the cosines and sines of Omega t, once.
struct ProfileData {
  std::vector<double> C, S;  // cos and sin of Omega t_i
  double n = 0.0;            // number of times
  double T = 0.0;            // the last time: the interval's length
  double Omega = 0.0;
  double CT = 1.0, ST = 0.0;  // cos and sin of Omega T
};
void START_PROFILE(float Omega, int32_t nTimes, const float* Times, ProfileData& data);

// The profile log-likelihood increment at amplitude A: its maximum over the phase, sought
// from the phase FI, which receives the phase of the maximum.
double PROFILE_LOGLIK(const ProfileData& data, double A, double& FI);

// The 95 % interval [Low, High] of the amplitude of a search whose maximum FMax was found
// at amplitude AHat and phase FIHat.
void AMPLITUDE_INTERVAL(const ProfileData& data, float AHat, float FIHat, float FMax, float& Low, float& High);

// The time, in the event file's unit, of the maximum of 1 + A cos(Omega tau + FI) nearest
// the middle of a window: tau = 0 at the window's first event time t0, tau = TauLast at
// its last, real time t0 + tau / c (c the window's stretch factor).
double PEAK_TIME(double t0, double c, double TauLast, float Omega, float FI);

// The fits of every cell of a scan, laid out as the grid's Z (window m, node p at
// (p - 1) nWindows + (m - 1)).
struct CellFits {
  std::vector<float> DeltaLogLik;  // as the search gave it, before the grid's floor
  std::vector<float> Amplitude, AmplitudeLow, AmplitudeHigh;
  std::vector<double> PeakTime;
};

// Scans the catalogue's windows with the engine's fits (SEARCH_FAST_FIT) and adds each
// cell's interval and peak time, on nThreads threads (0: every core). EventTimes holds
// at least the layout's last window. In a run of several ranks each fits a block of
// windows (the same cells, whatever the ranks).
void FIT_CELLS(const ScanLayout& layout, const std::vector<float>& EventTimes, int nThreads, CellFits& fits);

// The order that shares FIT_CELLS among the ranks, and a rank's side of it (a rank other
// than 0).
constexpr int64_t ORDER_FITS = ORDER_FIRST_WORK + 2;
void SERVE_FITS(const RankOrder& order);

// Runs f(k) for k = 0 .. n - 1 on nThreads threads (0: every core), each k once.
void FOR_EACH_ON_THREADS(int64_t n, int nThreads, const std::function<void(int64_t)>& f);
