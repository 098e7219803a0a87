/*
 * Formats the report's numbers: shortest round-trip decimals from std::to_chars, the paired value
 * and bound-flag fields of probabilities and levels, and %g rounding for the summary.
 */
#include "report_fields.h"

#include <charconv>
#include <cstdio>

std::string SHORTEST(float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string SHORTEST(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string PROBABILITY_FIELDS(const Probability& prob, bool bKnown) {
  if (!bKnown) return ",";
  return SHORTEST(prob.p) + (prob.bBelow ? ",1" : ",0");
}

std::string PROBABILITY_TEXT(const Probability& prob) { return (prob.bBelow ? "<" : "") + SHORTEST(prob.p); }

// The flag is the inverse of bResolved: 1 marks an unresolved level.
std::string LEVEL_FIELDS(const Level& level) { return SHORTEST(level.Value) + (level.bResolved ? ",0" : ",1"); }

std::string ROUNDED(double v, int nDigits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", nDigits, v);
  return buf;
}
