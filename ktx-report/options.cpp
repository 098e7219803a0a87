#include "options.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace {

bool PARSE_WHOLE(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// A comma-separated list of probabilities, each strictly between 0 and 1.
bool PARSE_ALPHAS(std::string_view text, std::vector<double>& Alphas) {
  Alphas.clear();
  for (;;) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    double a = 0.0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), a);
    if (item.empty() || ec != std::errc() || end != item.data() + item.size()) return false;
    if (!(a > 0.0 && a < 1.0)) return false;
    Alphas.push_back(a);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

bool PARSE_OPTIONS(int argc, char** argv, ReportOptions& options, std::string& reason) {
  options = ReportOptions();
  bool bEventsGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      options.bHelp = true;
      return true;
    }
    if (arg == "--magnitudes") {
      options.bMagnitudes = true;
      continue;
    }
    std::string_view name = arg, value;
    bool bHasValue = false;
    const size_t eq = arg.find('=');
    if (arg.substr(0, 2) == "--" && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      bHasValue = true;
    }
    const bool bKnown = name == "--alpha" || name == "--simulations" || name == "--seed" || name == "--null" ||
                        name == "--events" || name == "--dir" || name == "--threads";
    if (!bKnown) {
      reason = "unknown option \"" + std::string(arg) + "\" (see --help)";
      return false;
    }
    if (!bHasValue) {
      if (i + 1 >= argc) {
        reason = "option " + std::string(name) + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    uint64_t n = 0;
    if (name == "--alpha") {
      if (!PARSE_ALPHAS(value, options.Alphas)) {
        reason = "--alpha needs a comma-separated list of probabilities between 0 and 1, not \"" +
                 std::string(value) + "\"";
        return false;
      }
    } else if (name == "--simulations") {
      if (!PARSE_WHOLE(value, n) || n < 1 || n > static_cast<uint64_t>(MAX_SIMULATIONS)) {
        reason = "--simulations needs a whole number from 1 to " + std::to_string(MAX_SIMULATIONS) + ", not \"" +
                 std::string(value) + "\"";
        return false;
      }
      options.nSimulations = static_cast<int64_t>(n);
    } else if (name == "--seed") {
      if (!PARSE_WHOLE(value, n)) {
        reason = "--seed needs a whole number from 0 to 18446744073709551615, not \"" + std::string(value) + "\"";
        return false;
      }
      options.iSeed = n;
    } else if (name == "--null") {
      if (value == "poisson") {
        options.iNull = NULL_POISSON;
      } else if (value == "intervals") {
        options.iNull = NULL_INTERVALS;
      } else if (value == "clustered") {
        options.iNull = NULL_CLUSTERED;
      } else {
        reason = "--null takes poisson, intervals or clustered, not \"" + std::string(value) + "\"";
        return false;
      }
    } else if (name == "--events") {
      if (value.empty()) {
        reason = "--events needs a file name";
        return false;
      }
      options.EventsFile = std::string(value);
      bEventsGiven = true;
    } else if (name == "--dir") {
      if (value.empty()) {
        reason = "--dir needs a folder name";
        return false;
      }
      options.Dir = std::string(value);
    } else if (name == "--threads") {
      if (!PARSE_WHOLE(value, n) || n < 1 || n > 1024) {
        reason = "--threads needs a whole number from 1 to 1024, not \"" + std::string(value) + "\"";
        return false;
      }
      options.nThreads = static_cast<int>(n);
    }
  }
  if (options.iNull == NULL_INTERVALS && !bEventsGiven) {
    reason = "--null intervals needs the event file: --events FILE";
    return false;
  }
  if (options.iNull == NULL_CLUSTERED && !bEventsGiven) {
    reason = "--null clustered needs the event file: --events FILE";
    return false;
  }
  if (options.bMagnitudes && options.iNull != NULL_CLUSTERED) {
    reason = "--magnitudes is for --null clustered";
    return false;
  }
  return true;
}

std::string USAGE_TEXT() {
  return
      "Usage: ktx-report [OPTIONS]\n"
      "Tells how significant the DeltaLogLik of every cell of a tolvaran run is. Run it in\n"
      "the folder where tolvaran (and merrowin) ran. Reads KTX_out.grd, StretchCoeff.dat,\n"
      "the curve files in DeltaLogLik_for_each_Window/ and, when present, KTX_Skeleton.dat;\n"
      "writes KTX_Report.csv (one row per grid cell) and KTX_Levels.csv (one row per alpha)\n"
      "there, and a short summary on standard output.\n"
      "\n"
      "  --alpha LIST        false-alarm probabilities, comma-separated (default 0.05,0.01)\n"
      "  --simulations N     simulated windows of the null (default 1999; per observed window\n"
      "                      for the intervals null)\n"
      "  --seed S            seed of the simulations (default 1); the same seed gives the\n"
      "                      same numbers whatever the thread count\n"
      "  --null poisson      windows of a homogeneous Poisson process (default)\n"
      "  --null intervals    each window's own inter-event intervals shuffled (a renewal\n"
      "                      process); needs --events and costs N scans per window\n"
      "  --null clustered    windows of a self-exciting (Hawkes/ETAS) model fitted to the\n"
      "                      whole catalogue; each cell judged by the gain of a cosine in the\n"
      "                      background with the fitted excitation kept (conditional_gain);\n"
      "                      needs --events; writes the fit to KTX_Model.csv\n"
      "  --events FILE       the event file tolvaran scanned (needed by --null intervals\n"
      "                      and --null clustered)\n"
      "  --magnitudes        with --null clustered: the second number of each line of the\n"
      "                      event file is the event's magnitude, and an event's offspring\n"
      "                      grow with it as in the ETAS model\n"
      "  --dir DIR           folder of the run (default: the current folder)\n"
      "  --threads N         threads of the scan engine (default: every core)\n"
      "  --help              this text\n"
      "\n"
      "Exit status: 0 done; 1 an input fault (a missing or mismatched file, a bad magnitude,\n"
      "a self-exciting fit that does not converge or reaches a branching ratio of 1), named\n"
      "in one line on standard error; 2 a bad option, or an abnormal end (an output that\n"
      "cannot be written, memory that cannot be obtained); 128 + n when stopped by signal n.\n";
}
