/*
 * Renders integers and floats as fixed-width text fields. Reals take their digits from
 * std::to_chars: scientific digits are split into a digit string and an exponent, and fixed digits
 * come from the value itself. FORMAT_REAL_G picks either fixed-point with four trailing blanks or
 * a 0.ddd E±nn form, going by the exponent after rounding. Both real formats hand infinity and NaN
 * to SPECIAL_FIELD.
 */
#include "numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Infinity and not-a-number: a blank, then "-Infinity", "Infinity" or "NaN", blank-filled.
std::string SPECIAL_FIELD(float value, int w) {
  std::string field = " ";
  if (std::isnan(value)) {
    field += "NaN";
  } else {
    field += value < 0.0f ? "-Infinity" : "Infinity";
  }
  if (static_cast<int>(field.size()) < w) field.append(w - field.size(), ' ');
  return field;
}

// Scientific digits of |value| with nDigits significant digits: the digit string and the
// exponent E of the form d.ddd x 10^E.
void SCIENTIFIC_DIGITS(float value, int nDigits, std::string& digits, int& exponent) {
  char buf[64];
  // A precision of nDigits-1 gives nDigits rounded significant digits: 123.456f with 3 gives
  // "1.23e+02", so digits "123" and exponent 2.
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, nDigits - 1);
  // to_chars leaves the text unterminated, and atoi below reads up to a terminator.
  *r.ptr = '\0';
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', r.ptr - buf));
  digits.clear();
  for (const char* p = buf; p < e; ++p) {
    if (*p != '.') digits += *p;
  }
  exponent = std::atoi(e + 1);
}

std::string FIXED_DIGITS(float value, int nDecimals) {
  char buf[80];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, nDecimals);
  std::string s(buf, r.ptr);
  // With no decimals the point is still written, as in "123.".
  if (nDecimals == 0) s += '.';
  return s;
}

std::string TWO_DIGIT_EXPONENT(int n) {
  std::string s = n < 0 ? "-" : "+";
  const int a = n < 0 ? -n : n;
  // The exponent always has at least two digits: 5 gives "+05".
  if (a < 10) s += '0';
  s += std::to_string(a);
  return s;
}

}  // namespace

std::string RIGHT_ALIGN(std::string_view text, int w) {
  if (static_cast<int>(text.size()) >= w) return std::string(text);
  return std::string(w - text.size(), ' ') + std::string(text);
}

std::string FORMAT_INTEGER(int32_t value, int w) {
  const std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) > w) return std::string(w, '*');
  return RIGHT_ALIGN(digits, w);
}

std::string FORMAT_REAL_G(float value, int w, int d) {
  if (!std::isfinite(value)) return SPECIAL_FIELD(value, w);
  if (value == 0.0f) return RIGHT_ALIGN("0." + std::string(d, '0'), w);
  std::string digits;
  int e = 0;
  SCIENTIFIC_DIGITS(value, d, digits, e);
  const int N = e + 1;  // the value is 0.d1d2..dd x 10^N
  // The choice uses the exponent after rounding to d digits. With d=4, 123.456f gives N=3 and
  // "123.5" plus four blanks. 9999.7f rounds to 1.000e+04, so N=5 exceeds d and the result is
  // "0.1000E+05".
  if (N >= 0 && N <= d) {
    return RIGHT_ALIGN(FIXED_DIGITS(value, d - N), w - 4) + "    ";
  }
  std::string field = value < 0.0f ? "-0." : "0.";
  field += digits;
  field += 'E';
  field += TWO_DIGIT_EXPONENT(N);
  return RIGHT_ALIGN(field, w);
}

std::string FORMAT_FREE_REAL(float value) {
  if (!std::isfinite(value)) return SPECIAL_FIELD(value, 16);
  const float a = std::fabs(value);
  // Other values, zero included, take seven significant digits in d.dddddd form. Zero becomes
  // "0.000000E+00".
  if (a >= 1.0f && a < 10000000.0f) return RIGHT_ALIGN(FIXED_DIGITS(value, 6), 16);
  std::string digits;
  int e = 0;
  if (value == 0.0f) {
    digits = "0000000";
  } else {
    SCIENTIFIC_DIGITS(value, 7, digits, e);
  }
  std::string field = value < 0.0f ? "-" : "";
  field += digits[0];
  field += '.';
  field += digits.substr(1);
  field += 'E';
  field += TWO_DIGIT_EXPONENT(e);
  return RIGHT_ALIGN(field, 16);
}

std::string SHORTEST_DIGITS(float value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}
