// Records of values: the format interpreter of formatted records and the layout of
// free-form records, written as lines of an output file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "output_file.h"

// One value of a formatted or free-form record: an integer, a real or a text.
struct FormatValue {
  char cKind;  // 'I', 'R' or 'A'
  int32_t iValue;
  float rValue;
  std::string_view sValue;
  FormatValue(int32_t v) : cKind('I'), iValue(v), rValue(0.0f) {}
  FormatValue(float v) : cKind('R'), iValue(0), rValue(v) {}
  FormatValue(const char* v) : cKind('A'), iValue(0), rValue(0.0f), sValue(v) {}
  FormatValue(std::string_view v) : cKind('A'), iValue(0), rValue(0.0f), sValue(v) {}
};

// Renders the values by a format such as "(I10,3G15.6)" or "(\"+\",2I10)" into one
// record's text (no line end). Items: Iw, Gw.d, Aw, a quoted text, a repeat count.
std::string FORMAT_RECORD(std::string_view format, std::initializer_list<FormatValue> values);

// One formatted record as a line.
void WRITE_FORMATTED(OutputFile& file, std::string_view format, std::initializer_list<FormatValue> values);
// One free-form statement: the values in their default fields (12 columns for an
// integer, 16 for a real), wrapped into lines of at most 79 characters.
void WRITE_FREE(OutputFile& file, std::initializer_list<FormatValue> values);
void WRITE_FREE(OutputFile& file, const float* values, size_t nValues);
