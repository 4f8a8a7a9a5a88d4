// Penalised dynamic programming: the least-cost path of states along a run of positions, each
// position charging the cost of its state and each step between neighbouring positions the
// penalty between their states (the Viterbi recursion of a hidden Markov model with costs in
// place of log probabilities).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace parlix::mouse {

// The tables of one search, kept by the caller and reused from search to search: they grow to
// the largest run seen and are never shrunk.
struct DynamicProgrammingWorkspace {
  std::vector<double> best;        // the least cost of a path ending in each state, two rows
  std::vector<uint8_t> came_from;  // per position and state, the state of the position before
};

// Chooses solution(l) in 1..states for l = 1..m so that
//   sum_l cost(solution(l), l) + sum_{l > 1} penalty(solution(l - 1), solution(l))
// is least. `cost` holds states x m values, the state varying fastest (cost[(l - 1) states + s - 1]);
// `penalty` states x states values (penalty[(a - 1) states + b - 1] from state a to state b).
// Among equally good paths the one with the lowest states from the end backwards is chosen:
// the last position takes the lowest state of least total, each earlier position the lowest
// state that continues a least path. `extra` is not used. 1 <= states <= 255; m = 0 does nothing.
void penalized_dynamic_programming(int32_t states, int64_t m, std::span<const double> cost,
                                   std::span<const double> penalty, int32_t& extra, std::span<int32_t> solution,
                                   DynamicProgrammingWorkspace& workspace);

}  // namespace parlix::mouse
