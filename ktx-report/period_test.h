// A period chosen beforehand (a tide, a day, a year), tested in every window: the
// likelihood maximised at exactly that real period, through the scan's own search and
// engine, and its single-test probability under the chosen null, simulated at that very
// period. No trials correction: the period was not searched for.
//
// A real period T is the dimensionless period T c in a window of stretch factor c
// (iTwindow over the window's real length), so each window has its own; the null of a
// window is simulated at that window's period. A period outside the scan's range there
// (below 1, about one mean spacing of the events, or above iTwindow, the window's length)
// is not tested.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout.h"
#include "options.h"
#include "progress.h"
#include "search.h"
#include "self_exciting.h"
#include "statistics.h"

struct PeriodRow {
  bool bInRange = false;
  float DeltaLogLik = 0.0f;
  float Amplitude = 0.0f, AmplitudeLow = 0.0f, AmplitudeHigh = 0.0f;
  double PeakTime = 0.0;
  Probability p;
  bool bKnown = false;  // the increment is a number, so it has a probability
};

// The dimensionless period of the real period T in window m.
double WINDOW_PERIOD(const ScanLayout& scan, const float* EventTimes, int64_t m, double T);

// The clustered null's inputs: the fitted model and the catalogue it was fitted to. Under
// that null p judges, as the grid's cells are judged there, the conditional gain at the
// window's period (the cosine over the fitted excitation), not DeltaLogLik.
struct ClusteredInputs {
  const SelfExcitingModel* Model = nullptr;
  const std::vector<double>* Times = nullptr;       // the event times, in the file's unit
  const std::vector<double>* Magnitudes = nullptr;  // empty, or one per event
};

// Rows receives one row per window of the scan for the real period T. The null's windows
// come from options (kind, N, seed); engine is the scan's engine; clustered is needed by
// the clustered null alone. False with a reason when a simulated cascade of the clustered
// null runs away.
bool TEST_PERIOD(double T, const ScanLayout& scan, const std::vector<float>& EventTimes, const ReportOptions& options,
                 const SearchEngine& engine, const ClusteredInputs& clustered, std::vector<PeriodRow>& Rows,
                 Progress& progress, std::string& reason);

// The summary's line for period T: the windows tested and, per alpha, how many reach it.
std::string PERIOD_SUMMARY_LINE(double T, const std::vector<PeriodRow>& Rows, const std::vector<double>& Alphas);
