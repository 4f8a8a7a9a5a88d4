/*
 * Checks a dynamic program that picks one state per position so that the position costs plus the
 * penalties between neighbouring positions come out least. The first test draws small random
 * tables and compares the cost of the returned path with the least cost found by walking through
 * all paths. The second uses hand-made tables to pin down what happens on ties and when a brief
 * change of state does not pay. States count from 1 in a path, while both tables are row-major
 * vectors indexed from 0.
 */
#include "model/mouse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using parlix::mouse::DynamicProgrammingWorkspace;
using parlix::mouse::penalized_dynamic_programming;

namespace {

// For 2 states and the path {2, 1} this adds cost[1], cost[2] and penalty[2]: the row of the
// penalty table is the state left, the column the state entered.
double path_cost(int32_t states, const std::vector<double>& cost, const std::vector<double>& penalty,
                 const std::vector<int32_t>& path) {
  double total = 0;
  for (std::size_t l = 0; l < path.size(); ++l) {
    total += cost[l * static_cast<std::size_t>(states) + static_cast<std::size_t>(path[l] - 1)];
    if (l > 0)
      total += penalty[static_cast<std::size_t>((path[l - 1] - 1) * states + path[l] - 1)];
  }
  return total;
}

// The least cost over every path of states^m, by enumeration.
double brute_force_least(int32_t states, int32_t m, const std::vector<double>& cost,
                         const std::vector<double>& penalty) {
  std::vector<int32_t> path(static_cast<std::size_t>(m), 1);
  double least = std::numeric_limits<double>::infinity();
  while (true) {
    least = std::min(least, path_cost(states, cost, penalty, path));
    // Steps the path like an odometer: trailing positions at the top state go back to 1 and the
    // next one to the left is raised. With 2 states and m = 2 the order is 11, 12, 21, 22; then l
    // falls below 0 and the search ends.
    int32_t l = m - 1;
    while (l >= 0 && path[static_cast<std::size_t>(l)] == states) path[static_cast<std::size_t>(l--)] = 1;
    if (l < 0) return least;
    ++path[static_cast<std::size_t>(l)];
  }
}

TEST(PenalizedDynamicProgramming, FindsTheLeastCostPathOfEveryRandomTable) {
  std::mt19937 gen(20261215);
  std::uniform_real_distribution<double> u(0.0, 5.0);
  DynamicProgrammingWorkspace workspace;  // reused across tables of every size, as the callers do
  for (int trial = 0; trial < 300; ++trial) {
    // Table sizes repeat every 8 trials, and the largest, 4 states over 8 positions, has 4^8 =
    // 65536 paths, which keeps the enumeration affordable.
    const int32_t states = 1 + trial % 4;
    const int32_t m = 1 + trial % 8;
    std::vector<double> cost(static_cast<std::size_t>(states * m));
    std::vector<double> penalty(static_cast<std::size_t>(states * states));
    for (double& c : cost) c = u(gen);
    // Half the tables have the squared-difference penalties of the kinship states, scaled.
    const double w[4] = {0, 1, 2, 4};
    for (int32_t a = 0; a < states; ++a)
      for (int32_t b = 0; b < states; ++b)
        penalty[static_cast<std::size_t>(a * states + b)] =
            trial % 2 == 0 ? u(gen) : (w[a] - w[b]) * (w[a] - w[b]) * 0.3;
    std::vector<int32_t> solution(static_cast<std::size_t>(m), 0);
    int32_t extra = 0;
    penalized_dynamic_programming(states, m, cost, penalty, extra, solution, workspace);
    // Must come before path_cost, which uses each state as an index; an entry left at its initial
    // 0 fails here.
    for (int32_t s : solution) ASSERT_TRUE(s >= 1 && s <= states);
    // Costs are compared, not paths, with a tolerance for sums formed in a different order.
    EXPECT_NEAR(path_cost(states, cost, penalty, solution), brute_force_least(states, m, cost, penalty), 1e-12)
        << "trial " << trial;
  }
}

TEST(PenalizedDynamicProgramming, TiesGoToTheLowestStateAndPenaltiesHoldAStateAcrossANoisyPosition) {
  DynamicProgrammingWorkspace workspace;
  int32_t extra = 0;
  std::vector<int32_t> solution(5);
  // Every path costs 5 here, so the tie rule alone decides the answer.
  penalized_dynamic_programming(4, 5, std::vector<double>(20, 1.0), std::vector<double>(16, 0.0), extra, solution,
                                workspace);
  EXPECT_EQ(solution, (std::vector<int32_t>{1, 1, 1, 1, 1}));
  // State 2 is cheapest everywhere but at the middle position, where state 1 is cheaper by less
  // than the two changes it would need.
  std::vector<double> cost(10, 1.0);
  // Index 2 * l + 1 is state 2 at position l, so entries 4 and 5 below are states 1 and 2 at the
  // middle position. Staying in state 2 costs 0.5 in all; leaving and returning costs 0 + 1 + 1 =
  // 2.
  for (int l = 0; l < 5; ++l) cost[static_cast<std::size_t>(2 * l + 1)] = 0.0;
  cost[4] = 0.0;
  cost[5] = 0.5;
  const std::vector<double> change_costs_one = {0.0, 1.0, 1.0, 0.0};
  penalized_dynamic_programming(2, 5, cost, change_costs_one, extra, solution, workspace);
  EXPECT_EQ(solution, (std::vector<int32_t>{2, 2, 2, 2, 2}));
}

}  // namespace
