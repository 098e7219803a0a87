// The text of the report's numbers: the shortest decimal that reads back as the same
// float or double (std::to_chars), so a level copied from the report to merrowin is the
// very float the report compared with; probabilities that the simulations cannot
// resolve carry a "<"; levels beyond the simulations' reach a ">".
#pragma once

#include <string>

#include "statistics.h"

std::string SHORTEST(float v);
std::string SHORTEST(double v);
// "" for an unknown probability, "<p" for a bound, "p" otherwise.
std::string PROBABILITY_FIELD(const Probability& prob, bool bKnown);
// ">v" for a level the simulations cannot resolve, "v" otherwise.
std::string LEVEL_FIELD(const Level& level);
// A number rounded to nDigits significant digits, for the human summary.
std::string ROUNDED(double v, int nDigits);
