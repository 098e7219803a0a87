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

std::string PROBABILITY_FIELD(const Probability& prob, bool bKnown) {
  if (!bKnown) return std::string();
  return (prob.bBelow ? "<" : "") + SHORTEST(prob.p);
}

std::string LEVEL_FIELD(const Level& level) { return (level.bResolved ? "" : ">") + SHORTEST(level.Value); }

std::string ROUNDED(double v, int nDigits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", nDigits, v);
  return buf;
}
