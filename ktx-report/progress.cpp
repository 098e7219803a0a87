/*
 * Keeps one progress line on stderr per Progress. START_PROGRESS decides once whether to show it
 * and stamps the start, SHOW_PROGRESS and ADVANCE_PROGRESS redraw it, and END_PROGRESS erases it.
 * WANT_PROGRESS affects only Progress values started after the call.
 */
#include "progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "console.h"

namespace {

bool gbWanted = false;  // shown whatever stderr is

double NOW_SECONDS() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void WRITE_STDERR(const std::string& text) {
  // The line goes straight to the descriptor, and the result is ignored; a failed write only loses
  // a frame.
  ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}

}  // namespace

void WANT_PROGRESS() { gbWanted = true; }

void START_PROGRESS(Progress& progress, const std::string& Label, int64_t nTotal) {
  progress.bShown = gbWanted || ::isatty(STDERR_FILENO) == 1;
  progress.Label = Label;
  // nTotal is kept at 1 or more, so share below never divides by zero.
  progress.nTotal = nTotal > 0 ? nTotal : 1;
  progress.nDone = 0;
  progress.tStart = NOW_SECONDS();
  // A negative value means the line has never been drawn. The first call then draws at once, and
  // END_PROGRESS erases only a line that exists.
  progress.tLastShown = -1.0;
}

void SHOW_PROGRESS(Progress& progress, int64_t nInBatch) {
  if (!progress.bShown) return;
  const double t = NOW_SECONDS();
  // Redraws are throttled to once per quarter second.
  if (progress.tLastShown >= 0.0 && t - progress.tLastShown < 0.25) return;
  progress.tLastShown = t;
  const int64_t nDone = progress.nDone + nInBatch;
  const double share = static_cast<double>(nDone) / static_cast<double>(progress.nTotal);
  const double elapsed = t - progress.tStart;
  char line[200];
  if (share > 0.0) {
    // The remaining time is elapsed × (1 − share) / share: 30 s elapsed at 25 % done gives about
    // 90 s to go.
    std::snprintf(line, sizeof line, "\rktx-report: %s: %5.1f %% done, about %.0f s to go   ",
                  progress.Label.c_str(), 100.0 * share, elapsed * (1.0 - share) / share);
  } else {
    std::snprintf(line, sizeof line, "\rktx-report: %s: starting   ", progress.Label.c_str());
  }
  WRITE_STDERR(line);
  SET_STDERR_LINE_OPEN(true);
}

void ADVANCE_PROGRESS(Progress& progress, int64_t nSearches) {
  progress.nDone += nSearches;
  SHOW_PROGRESS(progress, 0);
}

void END_PROGRESS(Progress& progress) {
  // A carriage return followed by the ANSI erase-to-end-of-line sequence.
  if (progress.bShown && progress.tLastShown >= 0.0) WRITE_STDERR("\r\033[K");
  SET_STDERR_LINE_OPEN(false);
}
