// Progress of the simulations on stderr, shown only when stderr is a terminal (or when
// asked for): one line rewritten in place, at most a few times a second, with the share
// done and the time still to go. Elsewhere (a log file, a pipe) nothing is written, so
// logs stay clean.
#pragma once

#include <cstdint>
#include <string>

struct Progress {
  bool bShown = false;      // stderr is a terminal
  std::string Label;        // what is being done, e.g. "Poisson null"
  int64_t nTotal = 1;       // searches in all
  int64_t nDone = 0;        // searches done before the current batch
  double tStart = 0.0;      // seconds on a steady clock
  double tLastShown = -1.0;
};

// Shows the progress from now on whether stderr is a terminal or not: under mpirun the
// ranks' stderr is a pipe that mpirun passes on to its own as it comes.
void WANT_PROGRESS();

void START_PROGRESS(Progress& progress, const std::string& Label, int64_t nTotal);
// The current batch has done nInBatch searches.
void SHOW_PROGRESS(Progress& progress, int64_t nInBatch);
// A batch of nSearches is complete.
void ADVANCE_PROGRESS(Progress& progress, int64_t nSearches);
// Clears the line.
void END_PROGRESS(Progress& progress);
