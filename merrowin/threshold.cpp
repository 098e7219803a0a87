/*
 * Checks a threshold and obtains it either from option text or by repeated console questions, both
 * paths sharing one acceptance rule.
 */
#include "threshold.h"

#include <cmath>

#include "console.h"
#include "freeform.h"

bool THRESHOLD_ACCEPTABLE(float Threshold) {
  // NaN would let every maximum through, as no comparison with it holds.
  return !(Threshold < 0.0f) && !std::isnan(Threshold);
}

bool PARSE_THRESHOLD(std::string_view text, float& Threshold) {
  float t = 0.0f;
  if (!PARSE_REAL(text, t, true) || !THRESHOLD_ACCEPTABLE(t)) return false;
  Threshold = t;
  return true;
}

void ASK_THRESHOLD(float& Threshold) {
  Threshold = 0.0f;
  for (;;) {
    WRITE_LINE("DeltaLogLik threshold= ?");
    // A line that does not read, or is refused below, asks again.
    if (!READ_REAL(Threshold, true)) continue;
    if (!THRESHOLD_ACCEPTABLE(Threshold)) continue;
    return;
  }
}
