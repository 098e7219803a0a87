// Free-form reading, mostly over a text in memory: READ_FREE and the parsing of fields
// are the ones files and the console use, though their lines come from a reader of
// their own; the file source itself is tested for closing its descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "freeform.h"

namespace {

// Reads the list described by kinds ('I' integer, 'R' real) from text, starting every
// variable at -7, and renders the outcome and the values as one string, followed by
// what a second one-real read finds (so it shows where the first read left off).
std::string READ(const std::string& text, const std::string& kinds) {
  LineSource src;
  OPEN_TEXT(src, text);
  std::vector<int32_t> ints(kinds.size(), -7);
  std::vector<float> reals(kinds.size(), -7.0f);
  std::vector<FreeVar> vars;
  for (size_t i = 0; i < kinds.size(); ++i) {
    vars.push_back(kinds[i] == 'I' ? FREE_INTEGER(ints[i]) : FREE_REAL(reals[i]));
  }
  const FreeStatus st = READ_FREE(src, vars.data(), static_cast<int>(vars.size()));
  std::string out = st == FREE_OK ? "ok" : st == FREE_END_OF_FILE ? "eof" : "error";
  for (size_t i = 0; i < kinds.size(); ++i) {
    out += ' ';
    if (kinds[i] == 'I') {
      out += std::to_string(ints[i]);
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.9g", reals[i]);
      out += buf;
    }
  }
  float next = -7.0f;
  const FreeVar v = FREE_REAL(next);
  const FreeStatus st2 = READ_FREE(src, &v, 1);
  char buf[48];
  std::snprintf(buf, sizeof buf, " | %s %.9g", st2 == FREE_OK ? "ok" : st2 == FREE_END_OF_FILE ? "eof" : "error",
                next);
  return out + buf;
}

struct ReadCase {
  const char* text;
  const char* kinds;
  const char* expected;
};

}  // namespace

TEST(ReadFree, ListSemantics) {
  const ReadCase cases[] = {
      // First value taken, rest of the line discarded; next read starts on the next line.
      {"12 abc\n5\n", "I", "ok 12 | ok 5"},
      {"abc 12\n5\n", "I", "error -7 | ok 5"},
      {"3.7\n", "I", "error -7 | eof -7"},
      {"10 20\n", "I", "ok 10 | eof -7"},
      // Blank lines (blanks, tabs, a lone CR) are passed over.
      {"\n   \n\t\n\r\n 42\n", "I", "ok 42 | eof -7"},
      // A list continues over lines; commas and blanks separate; blanks around a comma
      // belong to it.
      {"1\n2, 3\n4\n", "III", "ok 1 2 3 | ok 4"},
      {"1 , 2\t,3\n", "III", "ok 1 2 3 | eof -7"},
      {" , 9\n", "II", "ok -7 9 | eof -7"},
      {"5,,6\n", "III", "ok 5 -7 6 | eof -7"},
      {"5 ,  , 6\n", "III", "ok 5 -7 6 | eof -7"},
      {"5,\n6\n", "II", "ok 5 6 | eof -7"},
      {",\n8\n", "I", "ok -7 | ok 8"},
      // A slash ends the read; the rest keep their values.
      {"1 / 2 3\n4\n", "III", "ok 1 -7 -7 | ok 4"},
      {"/\n", "I", "ok -7 | eof -7"},
      {"3/4\n", "II", "ok 3 -7 | eof -7"},
      // End of data before the list is full.
      {"1 2\n", "III", "eof 1 2 -7 | eof -7"},
      {"", "I", "eof -7 | eof -7"},
      // CR LF line ends.
      {"1.5\r\n2.5\r\n", "R", "ok 1.5 | ok 2.5"},
      {"7\r", "I", "ok 7 | eof -7"},
      // A lone CR ends a line as LF and CR LF do; a CR LF pair is one line end.
      {"1\r2\n", "I", "ok 1 | ok 2"},
      {"1\r\r\n2\r\n", "I", "ok 1 | ok 2"},
      {"1\r", "II", "eof 1 -7 | eof -7"},
      // A UTF-8 byte-order mark at the start is passed over.
      {"\xEF\xBB\xBF" "5\n", "I", "ok 5 | eof -7"},
      {"4\n\xEF\xBB\xBF" "5\n", "I", "ok 4 | error -7"},
      // Integers: sign and digits within 32 bits.
      {"2147483647\n", "I", "ok 2147483647 | eof -7"},
      {"2147483648\n", "I", "error -7 | eof -7"},
      {"-2147483648\n", "I", "ok -2147483648 | eof -7"},
      {"+12\n", "I", "ok 12 | eof -7"},
      {"1e3\n", "I", "error -7 | eof -7"},
      {"+-3\n", "I", "error -7 | eof -7"},
      {"-\n", "I", "error -7 | eof -7"},
      {"0012\n", "I", "ok 12 | eof -7"},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(READ(c.text, c.kinds), c.expected) << "text: " << c.text;
  }
}

// A line of megabytes is not held whole: its blank runs are shortened and its bytes
// beyond the first megabyte read past, so a value beyond that cannot be read.
TEST(ReadFree, LongLinesHoldWhatTheReadNeeds) {
  const std::string blanks(3 << 20, ' ');
  const std::string digits(2 << 20, '9');
  EXPECT_EQ(READ("7" + blanks + "8\n9\n", "RR"), "ok 7 8 | ok 9");
  EXPECT_EQ(READ(blanks + "3\n", "R"), "ok 3 | eof -7");
  EXPECT_EQ(READ("5 " + digits + "\n6\n", "R"), "ok 5 | ok 6");
  // The second value runs into the part read past; the read fails on this line.
  EXPECT_EQ(READ("5 " + digits + "\n6\n", "RR"), "error 5 -7 | ok 6");
  EXPECT_EQ(READ("5 " + digits + " 4\n6\n", "RRR"), "error 5 -7 -7 | ok 6");
}

TEST(ReadFree, DoublesHoldValuesBeyondAFloat) {
  LineSource src;
  OPEN_TEXT(src, "16777217 2147483647.0\n");
  double a = 0.0, b = 0.0;
  const FreeVar vars[2] = {FREE_DOUBLE(a), FREE_DOUBLE(b)};
  EXPECT_EQ(READ_FREE(src, vars, 2), FREE_OK);
  EXPECT_EQ(a, 16777217.0);
  EXPECT_EQ(b, 2147483647.0);
}

TEST(ReadFree, EmptyListConsumesExactlyOneLine) {
  LineSource src;
  OPEN_TEXT(src, "DSAA\n\n7\n");
  EXPECT_EQ(READ_FREE(src, nullptr, 0), FREE_OK);
  EXPECT_EQ(READ_FREE(src, nullptr, 0), FREE_OK);  // the empty line itself
  int32_t v = 0;
  const FreeVar var = FREE_INTEGER(v);
  EXPECT_EQ(READ_FREE(src, &var, 1), FREE_OK);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(READ_FREE(src, nullptr, 0), FREE_END_OF_FILE);
}

TEST(ParseReal, FormsAndRanges) {
  struct {
    const char* text;
    bool ok;
    float value;
  } cases[] = {
      {"12", true, 12.0f},        {"-3.5", true, -3.5f},    {".5", true, 0.5f},
      {"5.", true, 5.0f},         {"1e3", true, 1000.0f},   {"1E+03", true, 1000.0f},
      {"+2.25", true, 2.25f},     {"-0", true, -0.0f},      {"1e-40", true, 1e-40f},
      {"0e-99", true, 0.0f},
      // Beyond the float range, or non-zero but rounding to zero.
      {"3.5e38", false, 0},       {"1e-46", false, 0},
      {".", false, 0},            {"e5", false, 0},         {"1e", false, 0},
      {"1.2.3", false, 0},        {"0x10", false, 0},       {"1d3", false, 0},
      {"nan", false, 0},          {"inf", false, 0},        {"", false, 0},
      // Straight to the nearest float: through double this one rounds up one float.
      {"1.00000005960464477550", true, 1.00000012f},
  };
  for (const auto& c : cases) {
    float v = -7.0f;
    EXPECT_EQ(PARSE_REAL(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::memcmp(&v, &c.value, sizeof v), 0) << c.text << " gave " << v;
    }
  }
}

TEST(ParseReal, SpecialWordsWhenSwitchedOn) {
  float v = 0.0f;
  EXPECT_TRUE(PARSE_REAL("NaN", v, true));
  EXPECT_TRUE(std::isnan(v));
  EXPECT_TRUE(PARSE_REAL("Infinity", v, true));
  EXPECT_EQ(v, std::numeric_limits<float>::infinity());
  EXPECT_TRUE(PARSE_REAL("-Infinity", v, true));
  EXPECT_EQ(v, -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(PARSE_REAL("inf", v, true));
  EXPECT_FALSE(PARSE_REAL("nanx", v, true));
  EXPECT_FALSE(PARSE_REAL("NaN", v));
}

// The special words are a property of the source: two sources read side by side each
// keep their own, and the console's is off.
TEST(ReadFree, SpecialWordsBelongToTheSource) {
  LineSource words, plain;
  OPEN_TEXT(words, "NaN\nInfinity\n", true);
  OPEN_TEXT(plain, "NaN\nInfinity\n");
  float a = 0.0f, b = 0.0f;
  const FreeVar va = FREE_REAL(a), vb = FREE_REAL(b);
  EXPECT_EQ(READ_FREE(words, &va, 1), FREE_OK);
  EXPECT_EQ(READ_FREE(plain, &vb, 1), FREE_CONVERSION_ERROR);
  EXPECT_TRUE(std::isnan(a));
  EXPECT_EQ(READ_FREE(words, &va, 1), FREE_OK);
  EXPECT_EQ(a, std::numeric_limits<float>::infinity());
  // Opened again over a text, a source takes the setting of that opening.
  OPEN_TEXT(words, "NaN\n");
  EXPECT_EQ(READ_FREE(words, &va, 1), FREE_CONVERSION_ERROR);
}

namespace {

// Whether fd is an open descriptor.
bool IS_OPEN(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

}  // namespace

// A source closes its file when it goes out of scope, also when an exception passes
// it, and a moved source takes the file along.
TEST(LineSource, ClosesItsFile) {
  char name[] = "/tmp/freeform_test_XXXXXX";
  const int tmp = ::mkstemp(name);
  ASSERT_GE(tmp, 0);
  ASSERT_EQ(::write(tmp, "1\n2\n", 4), 4);
  ::close(tmp);
  int fd = -1;
  try {
    LineSource src;
    ASSERT_TRUE(OPEN_INPUT(src, name));
    fd = src.fd;
    ASSERT_TRUE(IS_OPEN(fd));
    throw 1;
  } catch (int) {
  }
  EXPECT_FALSE(IS_OPEN(fd));

  LineSource moved;
  {
    LineSource src;
    ASSERT_TRUE(OPEN_INPUT(src, name));
    fd = src.fd;
    moved = std::move(src);
  }
  EXPECT_TRUE(IS_OPEN(fd));
  float v = 0.0f;
  const FreeVar var = FREE_REAL(v);
  EXPECT_EQ(READ_FREE(moved, &var, 1), FREE_OK);
  EXPECT_EQ(v, 1.0f);
  CLOSE_INPUT(moved);
  EXPECT_FALSE(IS_OPEN(fd));
  ::unlink(name);
}
