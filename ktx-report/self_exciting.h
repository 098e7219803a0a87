// A temporal self-exciting (Hawkes) model of a whole catalogue, fitted by maximum
// likelihood, and simulated from:
//
//   lambda(t) = mu + sum over earlier events j of  k_j sum_k w_k exp(-(t - t_j) / tau_k) / tau_k
//
// with a constant background rate mu, a kernel that mixes exponentials on fixed,
// log-spaced time scales tau_k with weights w_k >= 0 (fits exponential and Omori-like
// decays alike), and a productivity k_j = 10^(alpha (m_j - m0)) that grows with the
// magnitude as in the temporal ETAS model (k_j = 1 without magnitudes). The branching
// ratio, the mean number of direct offspring of an event, is n = sum w_k times the mean
// productivity over the catalogue's magnitudes.
//
// Times are taken in units of the catalogue's mean interval, (t_N - t_1) / (N - 1), so
// that the scales and the fit's arithmetic do not depend on the event file's unit; the
// model holds mu and the scales in that unit too, and reports them in both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "random.h"

struct SelfExcitingModel {
  double TimeUnit = 1.0;          // the mean interval, in the event file's unit
  std::vector<double> Tau;        // kernel scales, in mean intervals
  std::vector<double> Weight;     // w_k
  std::vector<double> WeightSE;   // standard errors of w_k (0 for a weight held at 0)
  double Mu = 0.0, MuSE = 0.0;    // background rate per mean interval
  double Branching = 0.0, BranchingSE = 0.0;
  bool bMagnitudes = false;
  double Alpha = 0.0, AlphaSE = 0.0;  // productivity exponent (0 without magnitudes)
  double M0 = 0.0;                    // the smallest magnitude
  double MeanProductivity = 1.0;      // mean of 10^(alpha (m - m0)) over the catalogue
  double LogLik = 0.0;
  int64_t nIterations = 0;            // steps of the maximisation in all
};

// The kernel's scales: nScales log-spaced from MinScale to MaxScale mean intervals.
std::vector<double> KERNEL_SCALES(double MinScale, double MaxScale, int32_t nScales);

// The catalogue's mean interval, (t_N - t_1) / (N - 1); 0 for fewer than 2 times.
double MEAN_INTERVAL(const std::vector<double>& Times);

// Fits the model to the catalogue (Times non-decreasing, in the event file's unit; N >= 3
// with a positive span; Magnitudes empty or one per event) on the given scales (in the
// event file's unit). The
// weights and mu by projected Newton steps, EM steps where those do not climb (the
// log-likelihood is concave in them for fixed scales and alpha), alpha by a
// golden-section search of the profile likelihood over [0, 2.5]. Standard errors from
// the observed information (alpha's from the profile's curvature; the branching ratio's
// adds, with magnitudes, the spread of the mean productivity and alpha's error). False with a one-line reason when the fit does not converge
// within MaxIterations steps, or the branching ratio is not below 1.
bool FIT_SELF_EXCITING(const std::vector<double>& Times, const std::vector<double>& Magnitudes,
                       const std::vector<double>& Scales, int64_t MaxIterations, SelfExcitingModel& model,
                       std::string& reason);

// The excitation g at each event from all the events before it (Times in mean intervals
// from any origin; Productivity one per event, or empty for 1), and its integral from
// the first event to each event (the excitation's share of the compensator).
void EXCITATION_AT_EVENTS(const SelfExcitingModel& model, const std::vector<double>& Times,
                          const std::vector<double>& Productivity, std::vector<double>& Excitation,
                          std::vector<double>& Integral);

// Each event's productivity 10^(alpha (m - m0)) (empty without magnitudes).
void PRODUCTIVITIES(const SelfExcitingModel& model, const std::vector<double>& Magnitudes,
                    std::vector<double>& Productivity);

// A catalogue simulated from the model from time 0 to Horizon (mean intervals), the
// events ordered in time: background and generation after generation of offspring.
// With magnitudes each event takes one of Magnitudes (the catalogue's) at random.
// False when the cascade grows beyond Cap events.
bool SIMULATE_SELF_EXCITING(const SelfExcitingModel& model, const std::vector<double>& Magnitudes, double Horizon,
                            size_t Cap, RandomState& r, std::vector<double>& Times, std::vector<double>& Mags);
