// Free-form (list-directed) reading of numbers from a line source: the console, a file
// or a text held in memory. Every numeric read of the three programs goes through
// READ_FREE.
//
// Values are separated by blanks (a tab counts as a blank), commas or line ends; blanks
// around a comma belong to it. A slash ends the read, leaving the variables not yet
// filled as they were. An empty field (a comma at the start of a line or after another
// comma) leaves its variable as it was. A read starts on the next line, passes over
// blank lines, continues over as many lines as its list needs, and discards the rest of
// the last line it used. A read with an empty list consumes exactly one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum FreeStatus { FREE_OK = 0, FREE_END_OF_FILE = 1, FREE_CONVERSION_ERROR = 2 };

// One variable of a read list: a 32-bit integer, a float, or a double for a value that
// must be held exactly beyond a float's digits (it reads where a float reads).
struct FreeVar {
  int32_t* pInteger;
  float* pReal;
  double* pDouble;
};
inline FreeVar FREE_INTEGER(int32_t& v) { return FreeVar{&v, nullptr, nullptr}; }
inline FreeVar FREE_REAL(float& v) { return FreeVar{nullptr, &v, nullptr}; }
inline FreeVar FREE_DOUBLE(double& v) { return FreeVar{nullptr, nullptr, &v}; }

enum LineSourceKind { SOURCE_CONSOLE, SOURCE_FILE, SOURCE_TEXT };

// Where lines come from. Files are read through a buffer of their own, so a read costs
// time in proportion to the bytes it passes, however long a line is. A line ends at LF,
// CR LF or a lone CR; a UTF-8 byte-order mark at the start of a file or text is passed
// over.
//
// A line is not held whole beyond what a read needs: in a line of a megabyte or more, a
// run of blanks keeps 65,536 of them, and of the rest the first megabyte is held and the
// remainder read past. A read that needs a value beyond the held part fails with a
// conversion error.
//
// A source owns the file it has open and closes it when it goes out of scope; it can be
// moved but not copied.
struct LineSource {
  LineSourceKind iKind = SOURCE_TEXT;
  int fd = -1;
  std::string Name;           // the file's name, for reports
  std::vector<char> Buffer;   // file bytes not yet split into lines
  size_t iBufStart = 0, iBufEnd = 0;
  bool bEndOfData = false;    // the file or text has no more bytes
  std::string Text;           // the text of a SOURCE_TEXT source
  size_t iTextPos = 0;
  int64_t nLine = 0;          // lines taken since the start of the data
  std::string_view LastLine;  // the line taken last (valid until the next is taken)
  bool bAtStart = true;       // no line taken yet: a byte-order mark may follow
  bool bAfterCR = false;      // the last line ended with CR: an LF next belongs to it
  bool bLongLine = false;     // the last line is held in LongLine
  bool bLineCut = false;      // ... and some of it was read past
  size_t nBlankRun = 0;       // blanks in a row at the end of LongLine's bytes so far
  std::string LongLine;       // the held part of a long line
  bool bUtf16Noted = false;   // the file was noted as looking like UTF-16
  FreeStatus iLastStatus = FREE_OK;  // the outcome of the last READ_FREE
  // Whether the words NaN and Infinity (any case, Inf too, with an optional sign) read
  // as reals: set for the files a program reads that its own kind wrote.
  bool bSpecialWords = false;
  // The console's report when standard input ends: the dialogue cannot go on without
  // its answers. The pause sets its own, which names the fault that led to it.
  std::string EndReport = "end of standard input while an answer is awaited";

  LineSource() = default;
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;
  LineSource(LineSource&& other) noexcept;
  LineSource& operator=(LineSource&& other) noexcept;
  ~LineSource();
};

// Opens an existing regular file for reading; false when it cannot be opened (missing,
// no access, a directory, anything that is not a plain file).
// bSpecialWords: whether NaN and Infinity read as reals (see LineSource).
bool OPEN_INPUT(LineSource& src, const std::string& name, bool bSpecialWords = false);
// A source over a text held in memory; its end is the end of the text.
void OPEN_TEXT(LineSource& src, std::string_view text, bool bSpecialWords = false);
// A source over standard input (end of input is the abnormal end).
void OPEN_CONSOLE(LineSource& src);
void REWIND_INPUT(LineSource& src);
void CLOSE_INPUT(LineSource& src);

// Takes the next raw line (trailing CR removed). Returns false at the end of the data.
// The view stays valid until the next call on the same source.
bool NEXT_LINE(LineSource& src, std::string_view& line);

// Reads the source to its end and counts the lines with content on the way: what a
// reader that stops early leaves unread.
int64_t NON_BLANK_LINES_LEFT(LineSource& src);

// One free-form read of nVars variables.
FreeStatus READ_FREE(LineSource& src, const FreeVar* vars, int nVars);

// Parses one field as a 32-bit integer or a float (straight to float, correctly
// rounded). A real beyond the float range, or a non-zero real that would round to
// zero, fails. With bSpecialWords the words NaN and Infinity read as reals too.
bool PARSE_INTEGER(std::string_view field, int32_t& value);
bool PARSE_REAL(std::string_view field, float& value, bool bSpecialWords = false);
bool PARSE_DOUBLE(std::string_view field, double& value, bool bSpecialWords = false);

// Whether a field has the form of a real number, whatever its size: a field of that form
// that does not read as a float lies beyond the float range.
bool LOOKS_LIKE_A_REAL(std::string_view field);

// Whether the first bytes of a file look like UTF-16 text: after a UTF-16 byte-order
// mark, if any, every other byte NUL.
bool LOOKS_LIKE_UTF16(std::string_view start);
