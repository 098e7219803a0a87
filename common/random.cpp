#include "random.h"

namespace {

uint64_t SPLITMIX64(uint64_t& x) {
  x += 0x9E3779B97F4A7C15ULL;
  uint64_t z = x;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint64_t ROTL(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

void SEED_RANDOM(RandomState& r, uint64_t iSeed) {
  uint64_t x = iSeed;
  for (uint64_t& w : r.s) w = SPLITMIX64(x);
}

void SEED_WINDOW_STREAM(RandomState& r, uint64_t iSeed, uint64_t iWindow) {
  // Seed and window are mixed apart first, so that neighbouring seeds or windows do not
  // start splitmix64 on overlapping runs of its sequence.
  uint64_t a = iSeed;
  uint64_t b = iWindow ^ 0x5851F42D4C957F2DULL;
  uint64_t x = SPLITMIX64(a) ^ ROTL(SPLITMIX64(b), 32);
  for (uint64_t& w : r.s) w = SPLITMIX64(x);
}

uint64_t NEXT_RANDOM(RandomState& r) {
  uint64_t* s = r.s;
  const uint64_t result = ROTL(s[1] * 5, 7) * 9;
  const uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = ROTL(s[3], 45);
  return result;
}

double UNIFORM(RandomState& r) { return static_cast<double>(NEXT_RANDOM(r) >> 11) * 0x1.0p-53; }

uint64_t UNIFORM_BELOW(RandomState& r, uint64_t nBound) {
  // Values at or above the largest multiple of nBound would favour the small residues.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % nBound;
  for (;;) {
    const uint64_t x = NEXT_RANDOM(r);
    if (x < limit) return x % nBound;
  }
}
