/*
 * Runs a forward pass that keeps two rows of least costs and records the predecessor chosen for
 * each state, then walks those records back from the cheapest final state to fill the solution.
 */
#include "host/model/mouse.h"

#include <utility>

namespace parlix::mouse {

void penalized_dynamic_programming(int32_t states, int64_t m, std::span<const double> cost,
                                   std::span<const double> penalty, int32_t& /*extra*/, std::span<int32_t> solution,
                                   DynamicProgrammingWorkspace& workspace) {
  if (m <= 0 || states <= 0) return;
  const auto n = static_cast<std::size_t>(states);
  const auto positions = static_cast<std::size_t>(m);
  if (workspace.best.size() < 2 * n) workspace.best.resize(2 * n);
  if (workspace.came_from.size() < n * positions) workspace.came_from.resize(n * positions);
  // Taken only after the resizes, which may move the storage.
  double* previous = workspace.best.data();
  double* current = previous + n;
  for (std::size_t s = 0; s < n; ++s) previous[s] = cost[s];
  for (std::size_t l = 1; l < positions; ++l) {
    uint8_t* from = workspace.came_from.data() + l * n;
    for (std::size_t b = 0; b < n; ++b) {
      std::size_t arg = 0;
      // State 0 is the first candidate and only a strictly smaller sum replaces it, so sums 3, 2,
      // 2 give arg = 1.
      double least = previous[0] + penalty[b];
      for (std::size_t a = 1; a < n; ++a) {
        const double v = previous[a] + penalty[a * n + b];
        if (v < least) {
          least = v;
          arg = a;
        }
      }
      current[b] = least + cost[l * n + b];
      from[b] = static_cast<uint8_t>(arg);
    }
    // Leaves the newest row in previous, where the final state is picked; with m = 1 that is still
    // the first position's costs.
    std::swap(previous, current);
  }
  std::size_t state = 0;
  for (std::size_t s = 1; s < n; ++s)
    if (previous[s] < previous[state]) state = s;
  for (std::size_t l = positions; l-- > 0;) {
    solution[l] = static_cast<int32_t>(state) + 1;
    if (l > 0) state = workspace.came_from[l * n + state];
  }
}

}  // namespace parlix::mouse
