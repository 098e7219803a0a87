// Random numbers of our own: xoshiro256** seeded through splitmix64, and the few draws
// the generated catalogues and the null models need, computed from integer operations
// and exact conversions alone. The same seed gives the same numbers on every platform
// and standard library. A simulated window can have a stream of its own, so that its
// draws do not depend on the order in which windows are made or on how many threads
// scan them.
#pragma once

#include <cstdint>

struct RandomState {
  uint64_t s[4];
};

// One stream from one seed.
void SEED_RANDOM(RandomState& r, uint64_t iSeed);

// The stream of simulated window iWindow (0-based) of a run seeded with iSeed.
void SEED_WINDOW_STREAM(RandomState& r, uint64_t iSeed, uint64_t iWindow);

uint64_t NEXT_RANDOM(RandomState& r);

// Uniform on [0, 1): the top 53 bits as a binary fraction (exact).
double UNIFORM(RandomState& r);

// Uniform integer on [0, nBound), nBound >= 1, without bias (rejection of the short
// last block).
uint64_t UNIFORM_BELOW(RandomState& r, uint64_t nBound);
