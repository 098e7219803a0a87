// gen_events: writes a synthetic catalogue of event times for trying out tolvaran.
//
// The events come from a Poisson process whose intensity is modulated by a cosine,
//   rate * (1 + depth * cos(phase(t))),  d phase / dt = 2 pi / period,
// drawn by thinning a homogeneous process of rate * (1 + depth). The period may change
// along the catalogue: a list of periods splits it into parts of equal numbers of
// events, and a drift stretches the period steadily from the first event to the last.
// The phase runs on continuously across such changes.
//
// The same seed gives the same bytes on every platform: the random generator
// (xoshiro256**, seeded by splitmix64, in common/random), the uniform and exponential
// variates, the logarithm and the cosine are all computed from integer operations and
// IEEE additions, multiplications and divisions alone, never from the library's distributions or its mathematics
// routines, whose last bits differ between implementations.
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "random.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr double HALF_PI = 1.5707963267948966;
constexpr double LN2 = 0.6931471805599453;
constexpr double SQRT_HALF = 0.7071067811865476;


// --- portable logarithm and cosine ----------------------------------------------------

// Natural logarithm of u > 0: u = m * 2^e with m in [sqrt(1/2), sqrt(2)), then
// ln m = 2 atanh s, s = (m - 1) / (m + 1), |s| < 0.172, from its odd series.
double LOG_PORTABLE(double u) {
  int e = 0;
  double m = std::frexp(u, &e);  // exact: m in [0.5, 1)
  if (m < SQRT_HALF) {
    m *= 2.0;
    e -= 1;
  }
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  double series = 0.0;
  for (int k = 25; k >= 1; k -= 2) series = series * s2 + 1.0 / k;
  return 2.0 * s * series + e * LN2;
}

// Cosine of x in [0, 2 pi): folded onto [0, pi/2] by symmetry, then its Taylor series
// (the first omitted term is below 1e-17 there).
double COS_PORTABLE(double x) {
  double z = x > PI ? TWO_PI - x : x;  // cos(x) = cos(2 pi - x), z in [0, pi]
  double sign = 1.0;
  if (z > HALF_PI) {
    z = PI - z;
    sign = -1.0;
  }
  const double z2 = z * z;
  double term = 1.0, sum = 1.0;
  for (int k = 1; k <= 10; ++k) {
    term = -term * z2 / ((2.0 * k - 1.0) * (2.0 * k));
    sum += term;
  }
  return sign * sum;
}

// --- options ----------------------------------------------------------------------------

struct Options {
  int64_t nEvents = 5000;
  std::vector<double> Periods{40.0};
  double Depth = 0.6;
  double Drift = 0.0;
  double Rate = 1.0;
  uint64_t iSeed = 1;
  std::string OutputName;  // empty: standard output
};

// A comma-separated list of periods, each above 0.
OptionTaker TAKE_PERIODS(std::vector<double>& periods) {
  return [&periods](std::string_view text) {
    periods.clear();
    for (;;) {
      const size_t comma = text.find(',');
      double p = 0.0;
      if (!PARSE_REAL_TEXT(text.substr(0, comma), p) || !(p > 0.0)) return false;
      periods.push_back(p);
      if (comma == std::string_view::npos) return true;
      text.remove_prefix(comma + 1);
    }
  };
}

CommandSpec GENERATOR_COMMAND(Options& o) {
  constexpr double HUGE_REAL = std::numeric_limits<double>::max();
  return {
      "gen_events",
      "[OPTIONS]",
      "Writes a synthetic catalogue of event times, one per line, non-decreasing, drawn from\n"
      "a Poisson process whose intensity is rate * (1 + depth * cos(2 pi t / period)).\n",
      {
          {"--events", "N", TAKE_WHOLE(o.nEvents, int64_t{1}, int64_t{100000000}),
           "needs a whole number from 1 to 100000000", "number of events (default 5000)"},
          {"--period", "P[,P2..]", TAKE_PERIODS(o.Periods), "needs periods above 0, comma-separated",
           "period of the modulation in time units (default 40); with several\n"
           "values the catalogue is cut into that many parts of equal numbers\n"
           "of events, part k using period Pk (e.g. --period 40,80)"},
          {"--depth", "A", TAKE_REAL(o.Depth, 0.0, 1.0), "needs a number from 0 to 1",
           "modulation depth, 0 to 1 (default 0.6; 0 gives a plain Poisson\nprocess)"},
          {"--drift", "D", TAKE_REAL(o.Drift, std::nextafter(-1.0, 0.0), HUGE_REAL), "needs a number above -1",
           "the period grows steadily by the fraction D from the first event to\n"
           "the last (default 0; 0.5 ends 1.5 times as long, -0.5 half as long);\nD > -1"},
          {"--rate", "R", TAKE_REAL(o.Rate, std::numeric_limits<double>::denorm_min(), HUGE_REAL),
           "needs a number above 0", "mean number of events per time unit (default 1)"},
          {"--seed", "S", TAKE_WHOLE(o.iSeed, uint64_t{0}, UINT64_MAX),
           "needs a whole number from 0 to 18446744073709551615",
           "seed of the random numbers, 0 to 2^64-1 (default 1); the same seed\n"
           "and options give the same file on every platform"},
          {"--output", "FILE", TAKE_TEXT(o.OutputName), "needs a file name",
           "write to FILE instead of standard output"},
      },
      "Exit status: 0 done; 1 the output cannot be written; 2 a bad option.\n",
  };
}

// --- the catalogue --------------------------------------------------------------------

// Period in force while the event with the 0-based index k is awaited.
double PERIOD_AT(const Options& opt, int64_t k) {
  const int64_t nParts = static_cast<int64_t>(opt.Periods.size());
  const int64_t iPart = k * nParts / opt.nEvents;
  const double Progress = opt.nEvents > 1 ? static_cast<double>(k) / static_cast<double>(opt.nEvents - 1) : 0.0;
  return opt.Periods[static_cast<size_t>(iPart)] * (1.0 + opt.Drift * Progress);
}

// Writes the catalogue; false when the output cannot be written.
bool WRITE_CATALOGUE(const Options& opt, std::FILE* out) {
  RandomState r;
  SEED_RANDOM(r, opt.iSeed);
  const double RateMax = opt.Rate * (1.0 + opt.Depth);
  double t = 0.0;
  double Phase = 0.0;  // kept in [0, 2 pi)
  char buf[64];
  for (int64_t k = 0; k < opt.nEvents;) {
    const double dt = -LOG_PORTABLE(1.0 - UNIFORM(r)) / RateMax;
    t += dt;
    Phase += TWO_PI * dt / PERIOD_AT(opt, k);
    Phase -= TWO_PI * std::floor(Phase / TWO_PI);
    if (Phase >= TWO_PI || Phase < 0.0) Phase = 0.0;  // guards the rounding at the edge
    const double Accept = (1.0 + opt.Depth * COS_PORTABLE(Phase)) / (1.0 + opt.Depth);
    if (UNIFORM(r) >= Accept) continue;
    // tolvaran keeps single-precision times: round here, and write the shortest text that
    // reads back as exactly this float, so nothing is lost or merged by the round trip.
    const float Time = static_cast<float>(t);
    const auto res = std::to_chars(buf, buf + sizeof buf, Time, std::chars_format::fixed);
    *res.ptr = '\n';
    if (std::fwrite(buf, 1, static_cast<size_t>(res.ptr + 1 - buf), out) != static_cast<size_t>(res.ptr + 1 - buf)) {
      return false;
    }
    ++k;
  }
  return std::fflush(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  std::vector<std::string> Operands;
  TAKE_COMMAND_LINE(GENERATOR_COMMAND(opt), argc, argv, Operands);

  std::FILE* out = stdout;
  if (!opt.OutputName.empty()) {
    out = std::fopen(opt.OutputName.c_str(), "wb");
    if (!out) {
      std::fprintf(stderr, "gen_events: cannot create %s: %s\n", opt.OutputName.c_str(), std::strerror(errno));
      return 1;
    }
  }
  const bool bWritten = WRITE_CATALOGUE(opt, out);
  const bool bClosed = out == stdout || std::fclose(out) == 0;
  if (!bWritten || !bClosed) {
    std::fprintf(stderr, "gen_events: cannot write %s\n", opt.OutputName.empty() ? "standard output" : opt.OutputName.c_str());
    return 1;
  }
  return 0;
}
