// gen_events: writes a synthetic catalogue of event times for trying out tolvaran.
//
// The events come from a Poisson process whose intensity is modulated by a cosine,
//   rate * (1 + depth * cos(phase(t))),  d phase / dt = 2 pi / period,
// drawn by thinning a homogeneous process of rate * (1 + depth). The period may change
// along the catalogue: a list of periods splits it into parts of equal numbers of
// events, and a drift stretches the period steadily from the first event to the last.
// The phase runs on continuously across such changes.
//
// With a branching ratio n > 0 the catalogue is self-exciting: the modulated process
// above, at rate * (1 - n), is the background, and every event (background or not)
// has a Poisson number of direct offspring of mean n, each after an exponential or an
// Omori-like delay; the mean rate stays rate. With magnitudes (Gutenberg-Richter,
// truncated) the offspring mean grows as 10^(productivity (m - m_min)), scaled so that
// its mean over the magnitudes is n, as in the temporal ETAS model.
//
// With a gamma shape K the catalogue is a renewal process instead: its intervals are
// independent, gamma-distributed of shape K and mean 1 / rate (K = 1 is the Poisson
// process, K > 1 more regular, K < 1 burstier), without modulation or triggering.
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
#include <algorithm>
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
constexpr double LN10 = 2.302585092994046;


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

// e^x: x = k ln 2 + r with |r| <= ln 2 / 2, e^r from its Taylor series (the first
// omitted term is below 1e-20), scaled by 2^k exactly.
double EXP_PORTABLE(double x) {
  if (x > 700.0) return INFINITY;
  if (x < -700.0) return 0.0;
  const double k = std::floor(x / LN2 + 0.5);
  const double r = x - k * LN2;
  double term = 1.0, sum = 1.0;
  for (int i = 1; i <= 18; ++i) {
    term = term * r / i;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(k));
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
  // Self-excitation (off at branching 0) and magnitudes.
  double Branching = 0.0;
  bool bOmori = false;
  double Tau = 1.0;       // mean exponential delay
  double OmoriC = 0.01;   // Omori-like delay density (p - 1) c^(p-1) / (t + c)^p
  double OmoriP = 1.1;
  bool bMagnitudes = false;
  double BValue = 1.0;
  double MinMagnitude = 2.0;
  double MagnitudeRange = 5.0;  // magnitudes from m_min to m_min + this
  double Productivity = 0.0;    // ETAS alpha
  double RenewalShape = 0.0;    // gamma shape of a renewal catalogue's intervals; 0: none
  bool bDepthGiven = false;
};

bool IS_PERIOD(double p) { return p > 0.0; }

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
          {"--period", "P[,P2..]", TAKE_REAL_LIST(o.Periods, IS_PERIOD), "needs periods above 0, comma-separated",
           "period of the modulation in time units (default 40); with several\n"
           "values the catalogue is cut into that many parts of equal numbers\n"
           "of events, part k using period Pk (e.g. --period 40,80)"},
          {"--depth", "A",
           [&o, take = TAKE_REAL(o.Depth, 0.0, 1.0)](std::string_view v) {
             o.bDepthGiven = true;
             return take(v);
           },
           "needs a number from 0 to 1",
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
          {"--branching", "N", TAKE_REAL(o.Branching, 0.0, std::nextafter(1.0, 0.0)), "needs a number from 0 to below 1",
           "self-exciting catalogue: the process above, at rate * (1 - N), is\n"
           "the background, and every event triggers on average N direct\n"
           "offspring (default 0: no triggering)"},
          {"--delay", "KIND", TAKE_CHOICE(o.bOmori, {{"exponential", false}, {"omori", true}}),
           "takes exponential or omori", "the offspring's delay: exponential (default) or omori"},
          {"--tau", "T", TAKE_REAL(o.Tau, std::numeric_limits<double>::denorm_min(), HUGE_REAL),
           "needs a number above 0", "mean of the exponential delay in time units (default 1)"},
          {"--omori-c", "C", TAKE_REAL(o.OmoriC, std::numeric_limits<double>::denorm_min(), HUGE_REAL),
           "needs a number above 0", "Omori-like delay density (p-1) c^(p-1) / (t + c)^p: c (default 0.01)"},
          {"--omori-p", "P", TAKE_REAL(o.OmoriP, std::nextafter(1.0, 2.0), 10.0), "needs a number above 1, to 10",
           "... and p (default 1.1)"},
          {"--magnitudes", nullptr, TAKE_FLAG(o.bMagnitudes), "takes no value",
           "write a Gutenberg-Richter magnitude after each time"},
          {"--b-value", "B", TAKE_REAL(o.BValue, std::numeric_limits<double>::denorm_min(), 10.0),
           "needs a number above 0, to 10", "the magnitudes' b-value (default 1)"},
          {"--m-min", "M", TAKE_REAL(o.MinMagnitude, -100.0, 100.0), "needs a number from -100 to 100",
           "smallest magnitude (default 2); the largest is M + 5"},
          {"--productivity", "A", TAKE_REAL(o.Productivity, 0.0, 3.0), "needs a number from 0 to 3",
           "an event of magnitude m has 10^(A (m - M)) times the offspring of\n"
           "one of M (ETAS alpha; default 0), scaled so that their mean stays N"},
          {"--renewal", "K", TAKE_REAL(o.RenewalShape, 0.1, 1000.0), "needs a number from 0.1 to 1000",
           "renewal catalogue: independent intervals between events, gamma-\n"
           "distributed of shape K and mean 1 / rate (1: a Poisson process; above\n"
           "1 more regular, below 1 burstier); no modulation (--depth 0) and no\n"
           "triggering"},
      },
      "Exit status: 0 done; 1 the output cannot be written, or a cascade of offspring runs\n"
      "away; 2 a bad option.\n",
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

// --- the renewal catalogue -----------------------------------------------------------

// A standard normal variate by the polar method (a logarithm and a square root, both
// portable; the second variate of each pair is not used).
double DRAW_NORMAL(RandomState& r) {
  for (;;) {
    const double u = 2.0 * UNIFORM(r) - 1.0, v = 2.0 * UNIFORM(r) - 1.0;
    const double s = u * u + v * v;
    if (s >= 1.0 || s == 0.0) continue;
    return u * std::sqrt(-2.0 * LOG_PORTABLE(s) / s);
  }
}

// A gamma variate of shape K and scale 1: Marsaglia and Tsang's squeeze for K >= 1;
// below 1, one of shape K + 1 times U^(1/K).
double DRAW_GAMMA(double K, RandomState& r) {
  if (K < 1.0) {
    const double g = DRAW_GAMMA(K + 1.0, r);
    return g * EXP_PORTABLE(LOG_PORTABLE(1.0 - UNIFORM(r)) / K);
  }
  const double d = K - 1.0 / 3.0, c = 1.0 / std::sqrt(9.0 * d);
  for (;;) {
    const double x = DRAW_NORMAL(r);
    const double w = 1.0 + c * x;
    if (w <= 0.0) continue;
    const double v = w * w * w;
    const double u = 1.0 - UNIFORM(r);  // in (0, 1]
    if (u < 1.0 - 0.0331 * (x * x) * (x * x)) return d * v;
    if (LOG_PORTABLE(u) < 0.5 * x * x + d * (1.0 - v + LOG_PORTABLE(v))) return d * v;
  }
}

// Writes the renewal catalogue; false when the output cannot be written.
bool WRITE_RENEWAL_CATALOGUE(const Options& opt, std::FILE* out) {
  RandomState r;
  SEED_RANDOM(r, opt.iSeed);
  const double Scale = 1.0 / (opt.RenewalShape * opt.Rate);  // mean interval 1 / rate
  double t = 0.0;
  char buf[64];
  for (int64_t k = 0; k < opt.nEvents; ++k) {
    t += DRAW_GAMMA(opt.RenewalShape, r) * Scale;
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<float>(t), std::chars_format::fixed);
    *res.ptr = '\n';
    if (std::fwrite(buf, 1, static_cast<size_t>(res.ptr + 1 - buf), out) != static_cast<size_t>(res.ptr + 1 - buf)) {
      return false;
    }
  }
  return std::fflush(out) == 0;
}

// --- the self-exciting catalogue ------------------------------------------------------

struct Event {
  double Time;
  double Magnitude;
};

// A Gutenberg-Richter magnitude, truncated to [m_min, m_min + range].
double DRAW_MAGNITUDE(const Options& opt, RandomState& r) {
  const double Beta = opt.BValue * LN10;
  const double Tail = EXP_PORTABLE(-Beta * opt.MagnitudeRange);
  return opt.MinMagnitude - LOG_PORTABLE(1.0 - UNIFORM(r) * (1.0 - Tail)) / Beta;
}

// Mean of 10^(A (m - m_min)) over the truncated Gutenberg-Richter law: the factor that
// keeps the branching ratio n whatever the productivity.
double MEAN_PRODUCTIVITY(const Options& opt) {
  if (!opt.bMagnitudes || opt.Productivity == 0.0) return 1.0;
  const double Beta = opt.BValue * LN10, A = opt.Productivity * LN10, D = opt.MagnitudeRange;
  const double Norm = 1.0 - EXP_PORTABLE(-Beta * D);
  if (std::fabs(Beta - A) < 1e-12) return Beta * D / Norm;
  return Beta / (Beta - A) * (1.0 - EXP_PORTABLE(-(Beta - A) * D)) / Norm;
}

// A Poisson count of the given mean: unit-rate exponential arrivals before the mean.
int64_t DRAW_POISSON(double Mean, RandomState& r) {
  int64_t n = 0;
  for (double s = -LOG_PORTABLE(1.0 - UNIFORM(r)); s < Mean; s += -LOG_PORTABLE(1.0 - UNIFORM(r))) ++n;
  return n;
}

double DRAW_DELAY(const Options& opt, RandomState& r) {
  const double u = 1.0 - UNIFORM(r);  // in (0, 1]
  if (!opt.bOmori) return -opt.Tau * LOG_PORTABLE(u);
  // Inverse of the survival function (c / (t + c))^(p - 1).
  return opt.OmoriC * (EXP_PORTABLE(-LOG_PORTABLE(u) / (opt.OmoriP - 1.0)) - 1.0);
}

// Every event before Horizon: the modulated background, then generation after
// generation of offspring. False when the cascade grows beyond Cap events.
bool MAKE_CLUSTERED(const Options& opt, double Horizon, size_t Cap, std::vector<Event>& Events) {
  RandomState r;
  SEED_RANDOM(r, opt.iSeed);
  Events.clear();
  const double Background = opt.Rate * (1.0 - opt.Branching);
  const double RateMax = Background * (1.0 + opt.Depth);
  double t = 0.0;
  double Phase = 0.0;
  for (int64_t k = 0;;) {
    const double dt = -LOG_PORTABLE(1.0 - UNIFORM(r)) / RateMax;
    t += dt;
    if (t >= Horizon) break;
    // The period in force: that of the catalogue's share reached, counted in all events.
    const int64_t kAll = std::min<int64_t>(opt.nEvents - 1, static_cast<int64_t>(k / (1.0 - opt.Branching)));
    Phase += TWO_PI * dt / PERIOD_AT(opt, kAll);
    Phase -= TWO_PI * std::floor(Phase / TWO_PI);
    if (Phase >= TWO_PI || Phase < 0.0) Phase = 0.0;
    const double Accept = (1.0 + opt.Depth * COS_PORTABLE(Phase)) / (1.0 + opt.Depth);
    if (UNIFORM(r) >= Accept) continue;
    Events.push_back({t, opt.bMagnitudes ? DRAW_MAGNITUDE(opt, r) : 0.0});
    ++k;
  }
  const double Scale = opt.Branching / MEAN_PRODUCTIVITY(opt);
  const bool bScaled = opt.bMagnitudes && opt.Productivity != 0.0;
  for (size_t i = 0; i < Events.size(); ++i) {  // the list grows while it is walked
    const Event Parent = Events[i];
    const double Mean =
        bScaled ? Scale * EXP_PORTABLE(opt.Productivity * LN10 * (Parent.Magnitude - opt.MinMagnitude)) : Scale;
    for (int64_t c = DRAW_POISSON(Mean, r); c > 0; --c) {
      const double Child = Parent.Time + DRAW_DELAY(opt, r);
      const double m = opt.bMagnitudes ? DRAW_MAGNITUDE(opt, r) : 0.0;
      if (Child < Horizon) Events.push_back({Child, m});
    }
    if (Events.size() > Cap) return false;
  }
  std::stable_sort(Events.begin(), Events.end(), [](const Event& a, const Event& b) { return a.Time < b.Time; });
  return true;
}

// The first nEvents events of a self-exciting catalogue, a horizon long enough found by
// trying longer ones from the same seed. 1 when the cascade runs away.
int WRITE_CLUSTERED_CATALOGUE(const Options& opt, std::FILE* out) {
  std::vector<Event> Events;
  const size_t Cap = static_cast<size_t>(opt.nEvents) * 50 + 1000000;
  for (double Horizon = 1.2 * opt.nEvents / opt.Rate + 20.0;; Horizon *= 1.5) {
    if (!MAKE_CLUSTERED(opt, Horizon, Cap, Events)) {
      std::fprintf(stderr, "gen_events: the cascade of offspring runs away (over %zu events)\n", Cap);
      return 1;
    }
    if (static_cast<int64_t>(Events.size()) >= opt.nEvents) break;
  }
  char buf[96];
  for (int64_t k = 0; k < opt.nEvents; ++k) {
    const float Time = static_cast<float>(Events[static_cast<size_t>(k)].Time);
    auto res = std::to_chars(buf, buf + 40, Time, std::chars_format::fixed);
    if (opt.bMagnitudes) {
      *res.ptr++ = ' ';
      // Magnitudes to two decimals, as catalogues give them.
      const double m = std::floor(Events[static_cast<size_t>(k)].Magnitude * 100.0 + 0.5) / 100.0;
      res = std::to_chars(res.ptr, buf + 90, m, std::chars_format::fixed, 2);
    }
    *res.ptr = '\n';
    const size_t n = static_cast<size_t>(res.ptr + 1 - buf);
    if (std::fwrite(buf, 1, n, out) != n) return 2;
  }
  return std::fflush(out) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  std::vector<std::string> Operands;
  TAKE_COMMAND_LINE(GENERATOR_COMMAND(opt), argc, argv, Operands);
  if (opt.RenewalShape > 0.0 && ((opt.bDepthGiven && opt.Depth > 0.0) || opt.Branching > 0.0 || opt.bMagnitudes)) {
    std::fprintf(stderr, "gen_events: --renewal makes a catalogue without modulation, triggering or magnitudes: "
                         "leave out --depth (or give 0), --branching and --magnitudes\n");
    return 2;
  }

  std::FILE* out = stdout;
  if (!opt.OutputName.empty()) {
    out = std::fopen(opt.OutputName.c_str(), "wb");
    if (!out) {
      std::fprintf(stderr, "gen_events: cannot create %s: %s\n", opt.OutputName.c_str(), std::strerror(errno));
      return 1;
    }
  }
  bool bWritten = true;
  if (opt.RenewalShape > 0.0) {
    bWritten = WRITE_RENEWAL_CATALOGUE(opt, out);
  } else if (opt.Branching > 0.0 || opt.bMagnitudes) {
    const int iDone = WRITE_CLUSTERED_CATALOGUE(opt, out);
    if (iDone == 1) {
      if (out != stdout) std::fclose(out);
      return 1;
    }
    bWritten = iDone == 0;
  } else {
    bWritten = WRITE_CATALOGUE(opt, out);
  }
  const bool bClosed = out == stdout || std::fclose(out) == 0;
  if (!bWritten || !bClosed) {
    std::fprintf(stderr, "gen_events: cannot write %s\n", opt.OutputName.empty() ? "standard output" : opt.OutputName.c_str());
    return 1;
  }
  return 0;
}
