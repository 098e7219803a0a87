#include "threshold.h"

#include <cmath>

#include "console.h"

void ASK_THRESHOLD(float& Threshold) {
  Threshold = 0.0f;
  for (;;) {
    WRITE_LINE("DeltaLogLik threshold= ?");
    if (!READ_REAL(Threshold)) continue;
    // NaN would let every maximum through, as no comparison with it holds.
    if (Threshold < 0.0f || std::isnan(Threshold)) continue;
    return;
  }
}
