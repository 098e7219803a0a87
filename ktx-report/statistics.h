// The null distribution's tables and what the report reads from them: the Monte Carlo
// probability of reaching a value, and the levels that a chosen probability sets.
//
// A probability is (k + 1) / (M + 1), where k of the M simulated values reach the value
// (are at least as large): the estimate that keeps the test exact, so that a value
// reaching the level of alpha has probability at most alpha under the null. When no
// simulated value reaches it (k = 0), the simulations cannot tell how small the
// probability is; it is reported as below 1 / (M + 1), never as 0.
#pragma once

#include <cstdint>
#include <vector>

struct NullTable {
  int64_t nSimulations = 0;        // N simulated windows
  std::vector<float> CellsSorted;  // every simulated cell of every period node, ascending
  std::vector<float> MaximaSorted; // the largest cell of each simulated window, ascending
  // Per node (when the nodes do not share one distribution): node p's cells, ascending;
  // empty when the cells are pooled.
  std::vector<std::vector<float>> NodeCellsSorted;
};

// Cells holds nSimulations x nPeriods increments, simulation-major. The cells of all
// period nodes are pooled: under the null every node's increment has one distribution
// (about exponential of mean 1), and the pool resolves 1 / nPeriods smaller
// probabilities than a node alone. A simulated cell that is not a number (none is
// expected) is left out. bPerNode keeps each node's cells apart as well, for nulls whose
// nodes do not share one distribution (shuffled intervals, a fitted self-exciting
// model): a cell is then judged against its own node's cells.
void MAKE_NULL_TABLE(const std::vector<float>& Cells, int64_t nSimulations, int32_t nPeriods, NullTable& table,
                     bool bPerNode = false);

// The Monte Carlo probability of reaching v among the sorted values: (k + 1) / (M + 1),
// and whether it is only a bound (k = 0). A value that is not a number has none: false.
struct Probability {
  double p = 1.0;
  bool bBelow = false;  // no simulated value reached v: the probability lies below p
};
bool PROBABILITY_OF_REACHING(const std::vector<float>& Sorted, float v, Probability& prob);

// The level of probability alpha: the smallest float L such that every value from L up
// has a probability (as above) of at most alpha. It lies just above the k-th largest
// simulated value, k the largest whole number with k / (M + 1) <= alpha. When k = 0 the
// simulations are too few for alpha (M + 1 < 1 / alpha): bResolved is false and Value is
// the largest simulated value, which the level exceeds. Stderr is the Monte Carlo
// standard error of the level, from the spread of the order statistics around it:
// half the distance between the values sqrt(M alpha (1 - alpha)) ranks above and below.
struct Level {
  float Value = 0.0f;
  bool bResolved = false;
  float Stderr = 0.0f;
};
Level LEVEL_OF(const std::vector<float>& Sorted, double alpha);

// The largest whole k with k / (M + 1) <= alpha, in the very double arithmetic of the
// probabilities, so that a level and the probabilities never disagree at its edge.
int64_t RANKS_WITHIN(int64_t nValues, double alpha);
