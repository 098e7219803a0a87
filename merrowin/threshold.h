// The one question of the skeleton extractor.
#pragma once

// Asks for the DeltaLogLik threshold until the answer is a number, not negative and
// not NaN. Threshold starts at 0.0, so an empty answer takes 0.0.
void ASK_THRESHOLD(float& Threshold);
