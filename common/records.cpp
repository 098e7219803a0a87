/*
 * Turns lists of values into the text of records. FORMAT_RECORD walks a parenthesised format item
 * by item and takes the values in order, and WRITE_FORMATTED writes its result as one line.
 * WRITE_FREE gives each value a default field and hands it to FREE_FIELD, which writes out the
 * line so far before a field that would carry it past 79 characters; the last line is written at
 * the end, even when it is empty.
 */
#include "records.h"

#include "numbers.h"

std::string FORMAT_RECORD(std::string_view format, std::initializer_list<FormatValue> values) {
  std::string line;
  const FormatValue* next = values.begin();
  const FormatValue* const end = values.end();
  size_t i = 0;
  // The opening parenthesis may be left out; the walk stops at the first ')' or at the end of the
  // format.
  if (i < format.size() && format[i] == '(') ++i;
  while (i < format.size() && format[i] != ')') {
    const char c = format[i];
    if (c == ',' || c == ' ') {
      ++i;
      continue;
    }
    if (c == '"') {
      const size_t close = format.find('"', i + 1);
      line += format.substr(i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    int nRepeat = 1;
    if (c >= '0' && c <= '9') {
      nRepeat = 0;
      while (format[i] >= '0' && format[i] <= '9') nRepeat = nRepeat * 10 + (format[i++] - '0');
    }
    const char item = format[i++];
    int w = 0, d = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') w = w * 10 + (format[i++] - '0');
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') d = d * 10 + (format[i++] - '0');
    }
    // A repeat count applies one item to that many values and stops early when the values run out.
    // For example, "(I10,3G15.6)" with four values gives the first to I10 and the other three to
    // G15.6.
    for (int k = 0; k < nRepeat && next != end; ++k, ++next) {
      switch (item) {
        case 'I':
          line += FORMAT_INTEGER(next->iValue, w);
          break;
        case 'G':
          line += FORMAT_REAL_G(next->rValue, w, d);
          break;
        case 'A':
          line += RIGHT_ALIGN(next->sValue.substr(0, w), w);
          break;
        // An unknown item letter still takes its values, but writes nothing for them.
        default:
          break;
      }
    }
  }
  return line;
}

void WRITE_FORMATTED(OutputFile& file, std::string_view format, std::initializer_list<FormatValue> values) {
  WRITE_TEXT_LINE(file, FORMAT_RECORD(format, values));
}

namespace {

// Appends one field to a free-form statement, starting a new line when it does not fit.
void FREE_FIELD(OutputFile& file, std::string& line, const std::string& field) {
  // A line never passes 79 characters. With 16-column reals, four fields fill 64 columns; a fifth
  // would reach 80, so it starts a new line.
  if (79 - line.size() < field.size()) {
    WRITE_TEXT_LINE(file, line);
    line.clear();
  }
  line += field;
}

}  // namespace

void WRITE_FREE(OutputFile& file, std::initializer_list<FormatValue> values) {
  std::string line;
  for (const FormatValue& v : values) {
    FREE_FIELD(file, line, v.cKind == 'I' ? FORMAT_INTEGER(v.iValue, 12) : FORMAT_FREE_REAL(v.rValue));
  }
  WRITE_TEXT_LINE(file, line);
}

void WRITE_FREE(OutputFile& file, const float* values, size_t nValues) {
  std::string line;
  for (size_t i = 0; i < nValues; ++i) FREE_FIELD(file, line, FORMAT_FREE_REAL(values[i]));
  WRITE_TEXT_LINE(file, line);
}
