// The text of the report's numbers: the shortest decimal that reads back as the same
// float or double (std::to_chars), so a level copied from the report to merrowin is the
// very float the report compared with. The tables hold plain numbers only, so that any
// CSV reader takes their columns as floats: a probability the simulations cannot resolve
// is written as its bound, and a flag column beside it says so. The human summary marks
// such a bound with "<".
#pragma once

#include <string>

#include "statistics.h"

std::string SHORTEST(float v);
std::string SHORTEST(double v);
// The table's two fields of a probability: "p,bound" with bound 1 when no simulated
// value reached the value (p is then the bound 1 / (M + 1)) and 0 otherwise; ","
// (both empty) for a cell that is not a number.
std::string PROBABILITY_FIELDS(const Probability& prob, bool bKnown);
// The summary's text of a probability: "<p" for a bound, "p" otherwise.
std::string PROBABILITY_TEXT(const Probability& prob);
// The table's two fields of a level: "v,bound" with bound 1 when the simulations cannot
// resolve it (v is then the largest simulated value, which the level exceeds).
std::string LEVEL_FIELDS(const Level& level);
// A number rounded to nDigits significant digits, for the human summary.
std::string ROUNDED(double v, int nDigits);
