// The clustered null: the catalogue's self-excitation taken into account, is there a
// cosine in its background? Each window is judged by a statistic that models the
// excitation:
//
//   lambda(t) = mu + a cos(omega s) + b sin(omega s) + beta g(t)
//
// on the window's rescaled time axis s (first event at 0, last at W, as the scan has
// it), where g is the fitted model's excitation from all the events before t (those
// before the window too) and only the background mu gets the cosine. The statistic is
// the log-likelihood gain of (a, b) over mu and beta alone, each maximised with the
// background kept non-negative (|(a, b)| <= mu) and beta >= 0. Refitting the
// excitation's size beta together with the cosine, window by window, keeps a real slow
// periodicity that the catalogue's fit has partly taken into its kernel from being
// explained away by it. The log-likelihood is concave in (mu, a, b, beta), so projected
// Newton steps find the maximum. With no excitation (a fit without triggering) the
// statistic is the scan's own model, a cosine-modulated Poisson intensity.
//
// Its null distribution comes from long catalogues simulated from the fitted model
// without modulation, cut into windows of W events: pooled over windows like the
// Poisson null, not simulated per window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "progress.h"
#include "ranks.h"
#include "self_exciting.h"

// The kernel scales of the fit, in mean intervals of the catalogue, and the most steps
// its maximisation may take.
std::vector<double> CLUSTERED_KERNEL_SCALES();
constexpr int64_t CLUSTERED_FIT_STEPS = 2000;

// The null's fit of the catalogue (Times in the event file's unit, Magnitudes empty or one
// per event): FIT_SELF_EXCITING on the kernel scales above.
bool FIT_CLUSTERED_MODEL(const std::vector<double>& Times, const std::vector<double>& Magnitudes,
                         SelfExcitingModel& model, std::string& reason);

// Whether the fit shows triggering: a branching ratio more than two standard errors above
// 0. Held at n >= 0, the fit of a catalogue without any triggering gives a small positive
// n by chance (0.1 +- 0.1 is common on 4,000 Poisson events); a null simulated from it
// would be more clustered than the catalogue, and its probabilities too large.
bool TRIGGERING_SHOWN(const SelfExcitingModel& fit);

// The model the clustered null judges and simulates by: the fit itself when it shows
// triggering, else a Poisson process of the catalogue's mean rate (every weight 0), so
// that such a catalogue is judged as the Poisson null judges it.
SelfExcitingModel NULL_MODEL_OF(const SelfExcitingModel& fit);
// The line that says so, for stderr and the summary.
std::string NO_TRIGGERING_NOTE(const SelfExcitingModel& fit);

// Whether the catalogue (Times in the event file's unit) is clustered beyond what the
// Poisson null or the intervals null assumes: one line to warn with, empty when not.
// Against the Poisson null: a self-exciting fit whose branching ratio is above 0.1 and
// three standard errors (a Poisson catalogue's fit gives about 0). Against the
// intervals null (a renewal process): the dispersion of the counts in bins of 50 mean
// intervals beyond that of all of 99 catalogues with the same intervals shuffled.
std::string CLUSTERING_WARNING(const std::vector<double>& Times, bool bIntervalsNull);

// The gain at each of the dimensionless Periods for the window of W events whose times
// (any unit), excitation at each event (per the same unit) and the excitation's integral
// up to each event start at Times, Excitation and Integral. Gains receives
// Periods.size() values.
void CONDITIONAL_GAINS(const double* Times, const double* Excitation, const double* Integral, int32_t W,
                       const std::vector<double>& Periods, float* Gains);

// The gains of every window m = 1 .. nWindows of a scan (window m starting at event
// (m - 1) * iTshift), laid out as the grid's Z (period node j row-major: index
// (j - 1) * nWindows + m - 1). Times in the event file's unit.
void OBSERVED_CONDITIONAL_GAINS(const SelfExcitingModel& model, const std::vector<double>& Times,
                                const std::vector<double>& Magnitudes, int32_t nWindows, int32_t iTwindow,
                                int32_t iTshift, const std::vector<double>& Periods, std::vector<float>& Z);

// nSimulations windows of iTwindow events from catalogues simulated from the model
// (its magnitudes drawn from the catalogue's), each scored at every period; Cells
// receives nSimulations x Periods.size() gains, simulation-major. The same seed gives
// the same gains on any number of threads (0: every core) and of ranks (the segments,
// each a catalogue of its own stream, shared among them). False with a reason when a
// simulated cascade runs away.
bool SIMULATE_CLUSTERED_NULL(const SelfExcitingModel& model, const std::vector<double>& Magnitudes, uint64_t iSeed,
                             int64_t nSimulations, int32_t iTwindow, const std::vector<double>& Periods,
                             int nThreads, std::vector<float>& Cells, Progress& progress, std::string& reason);

// The order that shares the clustered null among the ranks, and a rank's side of it
// (a rank other than 0).
constexpr int64_t ORDER_CLUSTERED = ORDER_FIRST_WORK + 1;
void SERVE_CLUSTERED_NULL(const RankOrder& order);
