/*
 * Turns a program's arguments into option values by walking a table of option specs.
 * PARSE_COMMAND_LINE matches each argument to a spec by name and hands its value text to the
 * spec's taker, which parses and range-checks it before writing the caller's variable. The takers
 * hold the caller's variables by reference, so those variables must outlive the parse.
 * TAKE_COMMAND_LINE turns help, version and faults into text on stdout or stderr and an exit
 * status. HELP_TEXT lays out the same table as aligned help lines.
 */
#include "command_line.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "console.h"
#include "descriptors.h"

#ifndef TM_VERSION
#error "TM_VERSION names the product's version; the build gives it"
#endif

namespace {

// An exact, linear match; "--name=value" is split before lookup, so only the name part arrives
// here.
const OptionSpec* FIND_OPTION(const CommandSpec& command, std::string_view name) {
  for (const OptionSpec& o : command.Options) {
    if (name == o.Name) return &o;
  }
  return nullptr;
}

template <class Int>
bool PARSE_INTEGER(std::string_view text, Int& iValue) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes a leading minus for signed types but no plus sign and no blanks; an empty
  // text, an out-of-range value or trailing characters ("12x" stops at 'x') all fail.
  const auto [end, ec] = std::from_chars(first, last, iValue);
  return first != last && ec == std::errc() && end == last;
}

template <class Int>
OptionTaker TAKE_INTEGER(Int& iValue, Int iLeast, Int iMost) {
  return [&iValue, iLeast, iMost](std::string_view text) {
    Int v = 0;
    // On refusal the caller's variable is left as it was.
    if (!PARSE_INTEGER(text, v) || v < iLeast || v > iMost) return false;
    iValue = v;
    return true;
  };
}

// Exits with status, the text written whole on the descriptor (or status 2 when it
// cannot be written).
[[noreturn]] void WRITE_AND_EXIT(int fd, const std::string& text, int status) {
  // A help text lost to a closed stdout ends with status 2 rather than the success status asked
  // for.
  if (WRITE_ALL(fd, text.data(), text.size()) != 0) END_PROGRAM(2);
  END_PROGRAM(status);
}

}  // namespace

CommandOutcome PARSE_COMMAND_LINE(const CommandSpec& command, int argc, char* const* argv,
                                  std::vector<std::string>& Operands, std::string& reason) {
  Operands.clear();
  std::vector<const OptionSpec*> Given;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Help and version end the reading at once, so later arguments are not checked.
    if (arg == "--help" || arg == "-h") return COMMAND_HELP;
    if (arg == "--version") return COMMAND_VERSION;
    std::string_view name = arg, value;
    bool bHasValue = false;
    const size_t eq = arg.find('=');
    // Only "--" arguments split at '=': "--window=200" gives name "--window" and value "200", and
    // "--window=" gives an empty value for the taker to judge.
    if (arg.substr(0, 2) == "--" && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      bHasValue = true;
    }
    const OptionSpec* o = FIND_OPTION(command, name);
    if (o == nullptr) {
      // "-5" starts with '-', so it is refused as an unknown option even where operands are kept.
      if (command.bOperands && arg.substr(0, 1) != "-") {
        Operands.emplace_back(arg);
        continue;
      }
      reason = "unknown option \"" + std::string(arg) + "\" (see --help)";
      return COMMAND_FAULT;
    }
    if (o->Value == nullptr) {
      if (bHasValue) {
        reason = "option " + std::string(name) + " takes no value";
        return COMMAND_FAULT;
      }
    } else if (!bHasValue) {
      if (i + 1 >= argc) {
        reason = "option " + std::string(name) + " needs a value";
        return COMMAND_FAULT;
      }
      // The next argument is taken whatever it is: "--window --periods" gives --window the value
      // "--periods", which its taker then refuses.
      value = argv[++i];
    }
    if (!o->Take(value)) {
      // With a Fault of "needs a whole number from 2", this reads: --window needs a whole number
      // from 2, not "1".
      reason = std::string(name) + " " + o->Fault + ", not \"" + std::string(value) + "\"";
      return COMMAND_FAULT;
    }
    Given.push_back(o);
  }
  for (const OptionSpec& o : command.Options) {
    if (!o.bRequired) continue;
    bool bGiven = false;
    // Given holds pointers into command.Options, so presence is checked by address.
    for (const OptionSpec* g : Given) bGiven = bGiven || g == &o;
    if (!bGiven) {
      reason = "option " + std::string(o.Name) + " is missing (see --help)";
      return COMMAND_FAULT;
    }
  }
  return COMMAND_RUN;
}

std::string HELP_TEXT(const CommandSpec& command) {
  constexpr size_t COLUMN = 22;  // where the options' texts start
  std::string t = "Usage: ";
  t += command.Program;
  t += " ";
  t += command.Synopsis;
  t += "\n";
  t += command.About;
  t += "\n";
  std::vector<OptionSpec> all = command.Options;
  all.push_back({"--help", nullptr, nullptr, "", "this text"});
  all.push_back({"--version", nullptr, nullptr, "", "the program's name and version"});
  for (const OptionSpec& o : all) {
    std::string head = "  ";
    head += o.Name;
    if (o.Value != nullptr) {
      head += " ";
      head += o.Value;
    }
    // "  --simulations N" is 17 characters, so 5 blanks pad it to column 22; a head of 21 or more
    // puts the help on the next line, indented to the column.
    head += head.size() + 1 < COLUMN ? std::string(COLUMN - head.size(), ' ') : "\n" + std::string(COLUMN, ' ');
    t += head;
    for (const char* p = o.Help; *p; ++p) {
      t += *p;
      // Each continuation line of the help starts at the same column.
      if (*p == '\n') t += std::string(COLUMN, ' ');
    }
    t += "\n";
  }
  // Epilogue defaults to "" and is read without a null check.
  if (*command.Epilogue != '\0') {
    t += "\n";
    t += command.Epilogue;
  }
  return t;
}

const char* PRODUCT_VERSION() { return TM_VERSION; }

std::string VERSION_TEXT(const char* program) { return std::string(program) + " " + PRODUCT_VERSION() + "\n"; }

void TAKE_COMMAND_LINE(const CommandSpec& command, int argc, char* const* argv,
                       std::vector<std::string>& Operands) {
  std::string reason;
  switch (PARSE_COMMAND_LINE(command, argc, argv, Operands, reason)) {
    case COMMAND_RUN:
      return;
    case COMMAND_HELP:
      // WRITE_AND_EXIT never returns, so no case falls through to the next.
      WRITE_AND_EXIT(STDOUT_FILENO, HELP_TEXT(command), 0);
    case COMMAND_VERSION:
      WRITE_AND_EXIT(STDOUT_FILENO, VERSION_TEXT(command.Program), 0);
    case COMMAND_FAULT:
      WRITE_AND_EXIT(STDERR_FILENO, std::string(command.Program) + ": " + reason + "\n", 2);
  }
}

OptionTaker TAKE_FLAG(bool& bFlag) {
  // The value is ignored: a value given to a flag is refused earlier, in PARSE_COMMAND_LINE.
  return [&bFlag](std::string_view) {
    bFlag = true;
    return true;
  };
}

OptionTaker TAKE_TEXT(std::string& Text) {
  return [&Text](std::string_view text) {
    if (text.empty()) return false;
    Text = std::string(text);
    return true;
  };
}

OptionTaker TAKE_WHOLE(int32_t& iValue, int32_t iLeast, int32_t iMost) { return TAKE_INTEGER(iValue, iLeast, iMost); }
OptionTaker TAKE_WHOLE(int64_t& iValue, int64_t iLeast, int64_t iMost) { return TAKE_INTEGER(iValue, iLeast, iMost); }
OptionTaker TAKE_WHOLE(uint64_t& iValue, uint64_t iLeast, uint64_t iMost) { return TAKE_INTEGER(iValue, iLeast, iMost); }

OptionTaker TAKE_REAL(double& Value, double Least, double Most) {
  return [&Value, Least, Most](std::string_view text) {
    double v = 0.0;
    if (!PARSE_REAL_TEXT(text, v) || !(v >= Least && v <= Most)) return false;
    Value = v;
    return true;
  };
}

OptionTaker TAKE_REAL_LIST(std::vector<double>& Values, bool (*Accept)(double)) {
  return [&Values, Accept](std::string_view text) {
    Values.clear();
    for (;;) {
      const size_t comma = text.find(',');
      double v = 0.0;
      // Values is cleared first and filled as pieces pass: "0.5,2" gives {0.5, 2}, while an empty
      // piece ("1,,2" or a trailing comma) fails the parse.
      if (!PARSE_REAL_TEXT(text.substr(0, comma), v) || !Accept(v)) return false;
      Values.push_back(v);
      if (comma == std::string_view::npos) return true;
      text.remove_prefix(comma + 1);
    }
  };
}

bool PARSE_WHOLE_TEXT(std::string_view text, int64_t& iValue) { return PARSE_INTEGER(text, iValue); }
bool PARSE_WHOLE_TEXT(std::string_view text, uint64_t& iValue) { return PARSE_INTEGER(text, iValue); }

bool PARSE_REAL_TEXT(std::string_view text, double& Value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
  const auto [end, ec] = std::from_chars(first, last, Value);
  // isfinite refuses the "inf" and "nan" that from_chars accepts; a value too large fails through
  // ec.
  return first != last && ec == std::errc() && end == last && std::isfinite(Value);
}
