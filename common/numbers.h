// Fixed-form rendering of numbers into fields of a given width.
//
// Digits are the correctly rounded decimal of the exact float, ties to even.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Iw: right-aligned, w asterisks when it does not fit.
std::string FORMAT_INTEGER(int32_t value, int w);
// Gw.d: fixed-point with trailing blanks or exponent form, by the rounded exponent.
std::string FORMAT_REAL_G(float value, int w, int d);
// The 16-column field of a real in a free-form record.
std::string FORMAT_FREE_REAL(float value);

// The text right-aligned in a field of w columns; a longer text is left whole.
std::string RIGHT_ALIGN(std::string_view text, int w);

// The shortest decimal text that reads back as the same float ("150", "0.4", "1e+39"),
// for notes in plain words.
std::string SHORTEST_DIGITS(float value);
