// The command line of every program and tool: options written "--name VALUE" or
// "--name=VALUE", each described by one entry of a table that says what value it takes,
// where the value goes, what a bad value draws and what --help says of it. Adding an
// option is adding one entry. --help and --version are there for every table.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Takes one option's value into its variable; false when the value is malformed or out
// of its range (the variable may then hold anything: the command is refused).
using OptionTaker = std::function<bool(std::string_view value)>;

struct OptionSpec {
  const char* Name;   // "--window"
  const char* Value;  // the value's name in --help ("N"); nullptr for an option without a value
  OptionTaker Take;
  const char* Fault;  // follows the name when a value is refused: "needs a whole number from 2 up"
  const char* Help;   // its text in --help; a '\n' starts an indented continuation line
  bool bRequired = false;
};

struct CommandSpec {
  const char* Program;   // "tolvaran"
  const char* Synopsis;  // the usage line after the program's name: "[OPTIONS]"
  const char* About;     // the paragraph under the usage line, ending with '\n'
  std::vector<OptionSpec> Options;
  const char* Epilogue = "";  // after the list of options (exit statuses, say), ending with '\n'
  bool bOperands = false;     // arguments that are no option are kept, in order; else refused
};

enum CommandOutcome { COMMAND_RUN, COMMAND_HELP, COMMAND_VERSION, COMMAND_FAULT };

// Reads the arguments after argv[0] in order; the last of a repeated option counts.
// "-h" is --help. --help or --version ends the reading at once. A fault leaves its
// reason, one line without the program's name: an unknown option, a value missing or
// refused, an option without a value given one, a required option missing.
CommandOutcome PARSE_COMMAND_LINE(const CommandSpec& command, int argc, char* const* argv,
                                  std::vector<std::string>& Operands, std::string& reason);

// The text of --help, made from the table.
std::string HELP_TEXT(const CommandSpec& command);

// The text of --version: the program's name and the version of the whole product.
std::string VERSION_TEXT(const char* program);
const char* PRODUCT_VERSION();

// PARSE_COMMAND_LINE for a main: --help and --version write their text on standard
// output and end with status 0; a fault writes "program: reason" on standard error and
// ends with status 2, the status of a usage fault.
void TAKE_COMMAND_LINE(const CommandSpec& command, int argc, char* const* argv,
                       std::vector<std::string>& Operands);

// --- Takers for the usual kinds of value ---------------------------------------------

// An option without a value: sets the flag.
OptionTaker TAKE_FLAG(bool& bFlag);
// A non-empty text.
OptionTaker TAKE_TEXT(std::string& Text);
// A whole number in decimal, from iLeast to iMost.
OptionTaker TAKE_WHOLE(int32_t& iValue, int32_t iLeast, int32_t iMost);
OptionTaker TAKE_WHOLE(int64_t& iValue, int64_t iLeast, int64_t iMost);
OptionTaker TAKE_WHOLE(uint64_t& iValue, uint64_t iLeast, uint64_t iMost);
// A finite real (a leading '+' allowed), from Least to Most.
OptionTaker TAKE_REAL(double& Value, double Least, double Most);
// A comma-separated list of finite reals, each one Accept takes.
OptionTaker TAKE_REAL_LIST(std::vector<double>& Values, bool (*Accept)(double));
// One of a few words, each standing for a value of the variable.
template <class T>
OptionTaker TAKE_CHOICE(T& Value, std::initializer_list<std::pair<const char*, T>> Words) {
  std::vector<std::pair<std::string, T>> words;
  for (const auto& w : Words) words.emplace_back(w.first, w.second);
  return [&Value, words](std::string_view text) {
    for (const auto& w : words) {
      if (text == w.first) {
        Value = w.second;
        return true;
      }
    }
    return false;
  };
}

// The parsers the takers use, for values that come in lists.
bool PARSE_WHOLE_TEXT(std::string_view text, int64_t& iValue);
bool PARSE_WHOLE_TEXT(std::string_view text, uint64_t& iValue);
bool PARSE_REAL_TEXT(std::string_view text, double& Value);
