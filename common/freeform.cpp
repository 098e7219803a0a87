#include "freeform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>

#include "console.h"
#include "descriptors.h"

bool LOOKS_LIKE_UTF16(std::string_view start) {
  // After a UTF-16 byte-order mark, if there is one: text of the Latin letters and digits
  // in UTF-16 has every other byte NUL, and the others not.
  if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") start.remove_prefix(2);
  const size_t n = start.size() < 64 ? start.size() & ~size_t{1} : 64;
  if (n < 2) return false;
  for (size_t iNul = 0; iNul < 2; ++iNul) {
    bool bAll = true;
    for (size_t i = 0; i < n && bAll; ++i) bAll = (start[i] == '\0') == (i % 2 == iNul);
    if (bAll) return true;
  }
  return false;
}

namespace {

constexpr size_t FIRST_BUFFER_SIZE = 1 << 16;

// A line whose bytes reach this count is no longer held as it stands: a run of blanks in
// it keeps LONG_BLANK_RUN of its blanks (more of them separate nothing more, and the
// grid's line 6 is measured on far fewer characters), and of the rest only the first
// LONG_LINE_HELD bytes are held; the line's remaining bytes are read past.
constexpr size_t LONG_LINE_BYTES = 1 << 20;
constexpr size_t LONG_BLANK_RUN = 1 << 16;
constexpr size_t LONG_LINE_HELD = 1 << 20;

bool IS_BLANK(char c) { return c == ' ' || c == '\t'; }

[[noreturn]] void INPUT_FAILED(const LineSource& src, int err) {
  std::string report = src.iKind == SOURCE_CONSOLE ? std::string("cannot read standard input: ")
                                                   : "cannot read input file \"" + src.Name + "\": ";
  report += std::strerror(err);
  ABNORMAL_END(report);
}

// Reads more bytes into the buffer, keeping the unsplit tail. Returns false at the end
// of the data.
bool FILL_BUFFER(LineSource& src, size_t& iScan) {
  if (src.bEndOfData) return false;
  if (src.iBufStart > 0) {
    // Move the unsplit tail to the front so the buffer only grows for long lines.
    const size_t nKeep = src.iBufEnd - src.iBufStart;
    std::memmove(src.Buffer.data(), src.Buffer.data() + src.iBufStart, nKeep);
    iScan -= src.iBufStart;
    src.iBufStart = 0;
    src.iBufEnd = nKeep;
  }
  if (src.Buffer.size() == 0) src.Buffer.resize(FIRST_BUFFER_SIZE);
  if (src.iBufEnd == src.Buffer.size()) src.Buffer.resize(src.Buffer.size() * 2);
  for (;;) {
    const ssize_t k = ::read(src.fd, src.Buffer.data() + src.iBufEnd, src.Buffer.size() - src.iBufEnd);
    if (k < 0) {
      if (errno == EINTR) continue;
      // A stream left non-blocking by whoever started the program is empty for now.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && WAIT_UNTIL_READY(src.fd, POLLIN)) continue;
      INPUT_FAILED(src, errno);
    }
    if (k == 0) {
      src.bEndOfData = true;
      return false;
    }
    src.iBufEnd += static_cast<size_t>(k);
    return true;
  }
}

// Adds bytes of a long line to the part of it that is held (see LONG_LINE_BYTES).
void HOLD_LONG_LINE(LineSource& src, const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (IS_BLANK(data[i])) {
      if (++src.nBlankRun > LONG_BLANK_RUN) continue;
    } else {
      src.nBlankRun = 0;
    }
    if (src.LongLine.size() < LONG_LINE_HELD) {
      src.LongLine += data[i];
    } else {
      src.bLineCut = true;
      return;
    }
  }
}

void START_LONG_LINE(LineSource& src) {
  src.bLongLine = true;
  src.LongLine.clear();
  src.nBlankRun = 0;
}

// A line end: LF, CR LF or a lone CR. The first of CR and LF in [begin, end), or end.
const char* LINE_END(const char* begin, const char* end) {
  // An empty buffer may have no storage at all.
  if (begin == end) return end;
  const char* p = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
  if (p == nullptr) p = end;
  const char* cr = static_cast<const char*>(std::memchr(begin, '\r', p - begin));
  return cr != nullptr ? cr : p;
}

// At the start of a file or text: a UTF-8 byte-order mark is passed over, and a file
// that looks like UTF-16 is noted once. At the start of a line after a CR: the LF of a
// CR LF pair is passed over.
void BEFORE_FILE_LINE(LineSource& src) {
  if (!src.bAtStart && !src.bAfterCR) return;
  size_t iScan = src.iBufStart;
  while (src.iBufEnd - src.iBufStart < (src.bAtStart ? 4u : 1u) && FILL_BUFFER(src, iScan)) {
  }
  const char* p = src.Buffer.data() + src.iBufStart;
  const size_t n = src.iBufEnd - src.iBufStart;
  if (src.bAtStart) {
    src.bAtStart = false;
    if (LOOKS_LIKE_UTF16(std::string_view(p, n)) && !src.bUtf16Noted) {
      src.bUtf16Noted = true;
      WRITE_NOTE("the input file \"" + src.Name + "\" looks like UTF-16 text, whose numbers do not read: save it as plain text");
    }
    if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) src.iBufStart += 3;
  } else if (n >= 1 && p[0] == '\n') {
    ++src.iBufStart;
  }
  src.bAfterCR = false;
}

bool NEXT_FILE_LINE(LineSource& src, std::string_view& line) {
  BEFORE_FILE_LINE(src);
  src.bLongLine = false;
  src.bLineCut = false;
  size_t iScan = src.iBufStart;
  for (;;) {
    const char* begin = src.Buffer.data();
    const char* e = LINE_END(begin + iScan, begin + src.iBufEnd);
    if (e != begin + src.iBufEnd) {
      const size_t iEnd = e - begin;
      src.bAfterCR = *e == '\r';
      if (src.bLongLine) {
        HOLD_LONG_LINE(src, begin + src.iBufStart, iEnd - src.iBufStart);
        line = src.LongLine;
      } else {
        line = std::string_view(begin + src.iBufStart, iEnd - src.iBufStart);
      }
      src.iBufStart = iEnd + 1;
      return true;
    }
    if (!src.bLongLine && src.iBufEnd - src.iBufStart >= LONG_LINE_BYTES) START_LONG_LINE(src);
    if (src.bLongLine) {
      // The bytes so far are taken into the held part; the buffer does not grow.
      HOLD_LONG_LINE(src, begin + src.iBufStart, src.iBufEnd - src.iBufStart);
      src.iBufStart = src.iBufEnd;
    }
    iScan = src.iBufEnd;
    if (!FILL_BUFFER(src, iScan)) {
      if (src.bLongLine) {
        line = src.LongLine;
        return true;
      }
      if (src.iBufStart == src.iBufEnd) return false;
      // The last line has no line end.
      line = std::string_view(src.Buffer.data() + src.iBufStart, src.iBufEnd - src.iBufStart);
      src.iBufStart = src.iBufEnd;
      return true;
    }
  }
}

bool NEXT_TEXT_LINE(LineSource& src, std::string_view& line) {
  const std::string_view text = src.Text;
  if (src.bAtStart) {
    src.bAtStart = false;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") src.iTextPos = 3;
  }
  if (src.bAfterCR && src.iTextPos < text.size() && text[src.iTextPos] == '\n') ++src.iTextPos;
  src.bAfterCR = false;
  src.bLongLine = false;
  src.bLineCut = false;
  if (src.iTextPos >= text.size()) return false;
  const char* e = LINE_END(text.data() + src.iTextPos, text.data() + text.size());
  const size_t iEnd = e - text.data();
  line = text.substr(src.iTextPos, iEnd - src.iTextPos);
  src.bAfterCR = iEnd < text.size() && text[iEnd] == '\r';
  src.iTextPos = iEnd < text.size() ? iEnd + 1 : iEnd;
  if (line.size() >= LONG_LINE_BYTES) {
    // Held as a file's line of the same bytes is held.
    START_LONG_LINE(src);
    HOLD_LONG_LINE(src, line.data(), line.size());
    line = src.LongLine;
  }
  return true;
}

bool EQUALS_IGNORING_CASE(std::string_view a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool IS_DIGIT(char c) { return c >= '0' && c <= '9'; }

// A decimal or exponent form: [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits].
bool IS_REAL_FORM(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t nDigits = 0;
  while (i < s.size() && IS_DIGIT(s[i])) ++i, ++nDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IS_DIGIT(s[i])) ++i, ++nDigits;
  }
  if (nDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t nExp = 0;
    while (i < s.size() && IS_DIGIT(s[i])) ++i, ++nExp;
    if (nExp == 0) return false;
  }
  return i == s.size();
}

// The state of a source at the start of its data: no line taken yet.
void START_OF_DATA(LineSource& src) {
  src.bAtStart = true;
  src.bAfterCR = false;
  src.bLongLine = false;
  src.bLineCut = false;
  src.nLine = 0;
  src.LastLine = std::string_view();
}

}  // namespace

LineSource::LineSource(LineSource&& other) noexcept { *this = std::move(other); }

LineSource& LineSource::operator=(LineSource&& other) noexcept {
  if (this == &other) return *this;
  CLOSE_INPUT(*this);
  iKind = other.iKind;
  fd = std::exchange(other.fd, -1);
  Name = std::move(other.Name);
  Buffer = std::move(other.Buffer);
  iBufStart = std::exchange(other.iBufStart, 0);
  iBufEnd = std::exchange(other.iBufEnd, 0);
  bEndOfData = std::exchange(other.bEndOfData, true);
  Text = std::move(other.Text);
  iTextPos = std::exchange(other.iTextPos, 0);
  nLine = other.nLine;
  // The last line's view may point into the storage of the source moved from.
  LastLine = std::string_view();
  bAtStart = other.bAtStart;
  bAfterCR = other.bAfterCR;
  bLongLine = other.bLongLine;
  bLineCut = other.bLineCut;
  nBlankRun = other.nBlankRun;
  LongLine = std::move(other.LongLine);
  bUtf16Noted = other.bUtf16Noted;
  iLastStatus = other.iLastStatus;
  bSpecialWords = other.bSpecialWords;
  EndReport = std::move(other.EndReport);
  return *this;
}

LineSource::~LineSource() { CLOSE_INPUT(*this); }

bool PARSE_INTEGER(std::string_view field, int32_t& value) {
  const bool bPlus = !field.empty() && field[0] == '+';
  if (bPlus) field.remove_prefix(1);
  const size_t iDigits = !bPlus && !field.empty() && field[0] == '-' ? 1 : 0;
  if (field.size() <= iDigits || !IS_DIGIT(field[iDigits])) return false;
  int32_t v = 0;
  const auto r = std::from_chars(field.data(), field.data() + field.size(), v);
  if (r.ec != std::errc() || r.ptr != field.data() + field.size()) return false;
  value = v;
  return true;
}

namespace {

// NaN and Infinity (any case, Inf too, with an optional sign); false for any other word.
template <class Real>
bool PARSE_SPECIAL_WORD(std::string_view word, Real& value) {
  bool bNegative = false;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    bNegative = word[0] == '-';
    word.remove_prefix(1);
  }
  if (EQUALS_IGNORING_CASE(word, "nan")) {
    value = std::numeric_limits<Real>::quiet_NaN();
    return true;
  }
  if (EQUALS_IGNORING_CASE(word, "inf") || EQUALS_IGNORING_CASE(word, "infinity")) {
    value = bNegative ? -std::numeric_limits<Real>::infinity() : std::numeric_limits<Real>::infinity();
    return true;
  }
  return false;
}

// Straight to the wanted precision: going through another would round twice.
template <class Real>
bool PARSE_REAL_FORM(std::string_view field, Real& value, bool bSpecialWords) {
  if (bSpecialWords && PARSE_SPECIAL_WORD(field, value)) return true;
  if (!IS_REAL_FORM(field)) return false;
  if (field[0] == '+') field.remove_prefix(1);
  Real v = 0;
  const auto r = std::from_chars(field.data(), field.data() + field.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != field.data() + field.size()) return false;
  value = v;
  return true;
}

}  // namespace

bool PARSE_REAL(std::string_view field, float& value, bool bSpecialWords) {
  return PARSE_REAL_FORM(field, value, bSpecialWords);
}

bool PARSE_DOUBLE(std::string_view field, double& value, bool bSpecialWords) {
  // What reads as a double is what reads as a float; only its digits are kept beyond.
  float f = 0.0f;
  return PARSE_REAL(field, f, bSpecialWords) && PARSE_REAL_FORM(field, value, bSpecialWords);
}

bool LOOKS_LIKE_A_REAL(std::string_view field) { return IS_REAL_FORM(field); }

bool OPEN_INPUT(LineSource& src, const std::string& name, bool bSpecialWords) {
  CLOSE_INPUT(src);
  // No file has a NUL in its name; the system would see only the part before it.
  if (name.find('\0') != std::string::npos) return false;
  const int fd = OPEN_WITHOUT_BLOCKING(name.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  src.iKind = SOURCE_FILE;
  src.fd = fd;
  src.Name = name;
  src.iBufStart = src.iBufEnd = 0;
  src.bEndOfData = false;
  src.bSpecialWords = bSpecialWords;
  START_OF_DATA(src);
  return true;
}

void OPEN_TEXT(LineSource& src, std::string_view text, bool bSpecialWords) {
  CLOSE_INPUT(src);
  src.iKind = SOURCE_TEXT;
  src.bSpecialWords = bSpecialWords;
  src.Text = std::string(text);
  src.iTextPos = 0;
  src.bEndOfData = false;
  START_OF_DATA(src);
}

void OPEN_CONSOLE(LineSource& src) {
  CLOSE_INPUT(src);
  src.iKind = SOURCE_CONSOLE;
  src.fd = STDIN_FILENO;
  src.Name = "standard input";
  src.bSpecialWords = false;
  src.iBufStart = src.iBufEnd = 0;
  src.bEndOfData = false;
  START_OF_DATA(src);
  // What is typed has no byte-order mark to pass over.
  src.bAtStart = false;
}

void REWIND_INPUT(LineSource& src) {
  START_OF_DATA(src);
  if (src.iKind == SOURCE_TEXT) {
    src.iTextPos = 0;
    return;
  }
  if (::lseek(src.fd, 0, SEEK_SET) < 0) INPUT_FAILED(src, errno);
  src.iBufStart = src.iBufEnd = 0;
  src.bEndOfData = false;
}

void CLOSE_INPUT(LineSource& src) {
  if (src.iKind == SOURCE_FILE && src.fd >= 0) ::close(src.fd);
  src.fd = -1;
  src.iBufStart = src.iBufEnd = 0;
  src.Buffer.clear();
  src.Buffer.shrink_to_fit();
  src.bEndOfData = true;
  src.Text.clear();
  src.iTextPos = 0;
  src.LongLine.clear();
  src.LongLine.shrink_to_fit();
  src.bUtf16Noted = false;
  START_OF_DATA(src);
}

bool NEXT_LINE(LineSource& src, std::string_view& line) {
  // Before an answer is awaited the question's line feed is shown.
  if (src.iKind == SOURCE_CONSOLE) CONSOLE_BEFORE_READ();
  const bool bFound = src.iKind == SOURCE_TEXT ? NEXT_TEXT_LINE(src, line) : NEXT_FILE_LINE(src, line);
  // The dialogue cannot go on without its answers.
  if (!bFound && src.iKind == SOURCE_CONSOLE) ABNORMAL_END(src.EndReport);
  if (bFound) {
    ++src.nLine;
    src.LastLine = line;
  }
  return bFound;
}

int64_t NON_BLANK_LINES_LEFT(LineSource& src) {
  int64_t nLeft = 0;
  std::string_view line;
  // In a file that looks like UTF-16 every line end leaves a NUL byte on a line of its
  // own: NUL counts as blank there, so that each line of text counts once.
  const std::string_view blanks = src.bUtf16Noted ? std::string_view(" \t\0", 3) : std::string_view(" \t");
  while (NEXT_LINE(src, line)) {
    if (line.find_first_not_of(blanks) != std::string_view::npos) ++nLeft;
  }
  return nLeft;
}

namespace {

FreeStatus READ_FREE_LIST(LineSource& src, const FreeVar* vars, int nVars) {
  std::string_view line;
  if (nVars <= 0) return NEXT_LINE(src, line) ? FREE_OK : FREE_END_OF_FILE;
  int k = 0;
  for (;;) {
    if (!NEXT_LINE(src, line)) return FREE_END_OF_FILE;
    bool bFieldStart = true;  // a comma here marks an empty field
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && IS_BLANK(line[i])) ++i;
      if (i == line.size()) break;
      const char c = line[i];
      if (c == ',') {
        if (bFieldStart && ++k == nVars) return FREE_OK;
        bFieldStart = true;
        ++i;
        continue;
      }
      if (c == '/') return FREE_OK;
      size_t j = i;
      while (j < line.size() && !IS_BLANK(line[j]) && line[j] != ',' && line[j] != '/') ++j;
      // A field that runs into the end of a line's held part may go on beyond it.
      if (j == line.size() && src.bLineCut) return FREE_CONVERSION_ERROR;
      const std::string_view field = line.substr(i, j - i);
      const FreeVar& v = vars[k];
      const bool bOk = v.pInteger != nullptr ? PARSE_INTEGER(field, *v.pInteger)
                       : v.pReal != nullptr  ? PARSE_REAL(field, *v.pReal, src.bSpecialWords)
                                             : PARSE_DOUBLE(field, *v.pDouble, src.bSpecialWords);
      if (!bOk) return FREE_CONVERSION_ERROR;
      if (++k == nVars) return FREE_OK;
      bFieldStart = false;
      i = j;
    }
    // The values still wanted may stand in the part of the line that was read past.
    if (src.bLineCut) return FREE_CONVERSION_ERROR;
  }
}

}  // namespace

FreeStatus READ_FREE(LineSource& src, const FreeVar* vars, int nVars) {
  src.iLastStatus = READ_FREE_LIST(src, vars, nVars);
  return src.iLastStatus;
}
