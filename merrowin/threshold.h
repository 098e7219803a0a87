// The one question of the skeleton extractor, and the rule its answer obeys.
#pragma once

#include <string_view>

// A threshold is a number, not negative and not NaN; +Infinity is one, and lets only
// maxima that are themselves +Infinity through.
bool THRESHOLD_ACCEPTABLE(float Threshold);

// Reads a threshold as the dialogue reads its answer (NaN and Infinity as words
// included); false when the text is no acceptable threshold.
bool PARSE_THRESHOLD(std::string_view text, float& Threshold);

// Asks for the DeltaLogLik threshold until the answer is acceptable. Threshold starts
// at 0.0, so an empty answer takes 0.0.
void ASK_THRESHOLD(float& Threshold);
