// The one option parser of the programs and tools: both forms of a value, flags,
// operands, the built-in --help and --version, and every fault with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"

namespace {

// Holds what one parse left behind: the outcome and reason from PARSE_COMMAND_LINE, the operands,
// and each option's target. The spec's takers write into these targets, and the defaults remain
// wherever an option was never given.
struct Parsed {
  CommandOutcome outcome;
  std::string reason;
  std::vector<std::string> Operands;
  int32_t iWindow = 0;
  double Rate = 0.0;
  std::string Name;
  bool bQuiet = false;
  int iKind = 0;
};

// Builds a fresh spec whose takers capture r's own fields by reference, so each call parses into
// its own Parsed. bOperands fills the spec's last field and decides whether stray words are kept
// as operands or refused.
Parsed PARSE(std::vector<std::string> args, bool bOperands = false) {
  Parsed r;
  // --window alone carries the trailing true that marks it required, so most fault cases below
  // give it a value first to reach the fault they test.
  const CommandSpec command{
      "prog",
      "[OPTIONS]",
      "Does a thing.\n",
      {{"--window", "W", TAKE_WHOLE(r.iWindow, 2, 1000), "needs a whole number from 2 to 1000",
        "events a window", true},
       {"--rate", "R", TAKE_REAL(r.Rate, 0.0, 10.0), "needs a number from 0 to 10", "events a time unit"},
       {"--name", "TEXT", TAKE_TEXT(r.Name), "needs a name", "a name"},
       {"--kind", "K", TAKE_CHOICE(r.iKind, {{"one", 1}, {"two", 2}}), "takes one or two", "a kind"},
       {"--quiet", nullptr, TAKE_FLAG(r.bQuiet), "", "say less"}},
      "",
      bOperands};
  // The parser is given a real command line, program name first, so the arguments under test start
  // at argv[1].
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  // The pointers point into the strings of args, a by-value parameter that lives until PARSE
  // returns, so they stay valid through the parse.
  for (std::string& a : args) argv.push_back(a.data());
  r.outcome = PARSE_COMMAND_LINE(command, static_cast<int>(argv.size()), argv.data(), r.Operands, r.reason);
  return r;
}

}  // namespace

TEST(CommandLine, TakesBothFormsFlagsChoicesAndTheLastOfARepeat) {
  // --window is given twice, and the later "9" must beat "7". "+2.5" checks that TAKE_REAL accepts
  // a leading plus sign.
  const Parsed r = PARSE({"--window", "7", "--rate=+2.5", "--name=a=b", "--kind", "two", "--quiet", "--window=9"});
  ASSERT_EQ(r.outcome, COMMAND_RUN) << r.reason;
  EXPECT_EQ(r.iWindow, 9);
  EXPECT_EQ(r.Rate, 2.5);
  EXPECT_EQ(r.Name, "a=b");  // only the first '=' splits
  EXPECT_EQ(r.iKind, 2);
  EXPECT_TRUE(r.bQuiet);
  // A value may start with a dash: it is taken whole, and refused by its own rule.
  EXPECT_NE(PARSE({"--window", "-3"}).reason.find("--window needs a whole number"), std::string::npos);
}

TEST(CommandLine, HelpAndVersionWinWhereverTheReadingReachesThem) {
  EXPECT_EQ(PARSE({"--help"}).outcome, COMMAND_HELP);
  EXPECT_EQ(PARSE({"-h", "--bogus"}).outcome, COMMAND_HELP);
  EXPECT_EQ(PARSE({"--version"}).outcome, COMMAND_VERSION);  // no required option needed
  // Reading stops at the first fault, so a --help after an unknown option is never reached, unlike
  // "-h" before one.
  EXPECT_EQ(PARSE({"--bogus", "--help"}).outcome, COMMAND_FAULT);
  EXPECT_EQ(VERSION_TEXT("prog"), std::string("prog ") + PRODUCT_VERSION() + "\n");
}

TEST(CommandLine, FaultsNameTheirCause) {
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--window", "1"}, "--window needs a whole number from 2 to 1000, not \"1\""},
      {{"--window", "12x"}, "--window needs"},
      {{"--window", ""}, "--window needs"},
      {{"--window", "99999999999999999999"}, "--window needs"},
      {{"--window", "5", "--rate", "nan"}, "--rate needs a number from 0 to 10"},
      {{"--window", "5", "--rate=inf"}, "--rate needs"},
      {{"--window", "5", "--name="}, "--name needs a name"},
      {{"--window", "5", "--kind", "three"}, "--kind takes one or two, not \"three\""},
      {{"--window", "5", "--quiet=yes"}, "option --quiet takes no value"},
      {{"--window"}, "option --window needs a value"},
      {{"--rate", "1"}, "option --window is missing"},
      {{"--window", "5", "--colour", "blue"}, "unknown option \"--colour\""},
      {{"--window", "5", "file.txt"}, "unknown option \"file.txt\""},
  };
  // Each case matches only a fragment of the reason, so the wording after it may change without
  // breaking the test. c.args[0] labels a failing case.
  for (const auto& c : cases) {
    const Parsed r = PARSE(c.args);
    EXPECT_EQ(r.outcome, COMMAND_FAULT) << c.args[0];
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
  }
}

TEST(CommandLine, OperandsAreKeptInOrderWhereTheCommandTakesThem) {
  const Parsed r = PARSE({"a.txt", "--window", "5", "b.txt"}, true);
  ASSERT_EQ(r.outcome, COMMAND_RUN) << r.reason;
  EXPECT_EQ(r.Operands, (std::vector<std::string>{"a.txt", "b.txt"}));
  // Even where operands are allowed, a word starting with a dash is refused as an unknown option
  // rather than kept as an operand.
  EXPECT_EQ(PARSE({"--window", "5", "-x"}, true).outcome, COMMAND_FAULT);  // still no option
}

TEST(CommandLine, HelpListsEveryOptionWithItsValueAndTheBuiltIns) {
  int32_t iWindow = 0;
  const std::string help = HELP_TEXT({"prog",
                                      "[OPTIONS]",
                                      "Does a thing.\n",
                                      {{"--window", "W", TAKE_WHOLE(iWindow, 2, 9), "", "events a window\nat least 2"}},
                                      "Exit status: 0.\n"});
  // The options column is padded to a fixed width, a second description line continues at that
  // column, and --help and --version follow the spec's own options, before the closing text.
  EXPECT_EQ(help,
            "Usage: prog [OPTIONS]\n"
            "Does a thing.\n"
            "\n"
            "  --window W          events a window\n"
            "                      at least 2\n"
            "  --help              this text\n"
            "  --version           the program's name and version\n"
            "\n"
            "Exit status: 0.\n");
}
