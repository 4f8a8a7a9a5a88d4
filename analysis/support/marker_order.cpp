/*
 * Fills the kept set with random orders, then walks one current path through it by simulated
 * annealing and offers an accepted path to the set when it beats the worst kept score. The search
 * and update_best_orders share the worst score and its column, which must stay in step with the
 * score array. With symmetric distances a path and its mirror image score the same, so orders are
 * stored in one orientation only.
 */
#include "support/marker_order.h"

#include <cmath>
#include <vector>

#include "host/core/tools.h"

namespace parlix::analysis_support {
namespace {

constexpr double start_temperature = 1000.0;
constexpr double cooling = 0.9;
constexpr int32_t stages = 100;
constexpr int32_t proposals_per_locus = 100;
constexpr int32_t acceptances_per_locus = 10;
// The same distances summed from the other end can round differently, so scores are matched within
// this tolerance.
constexpr double same_score = 1e-6;

double path_score(const FArray<double, 2>& distance, std::span<const int32_t> path) {
  double s = 0.0;
  for (std::size_t l = 0; l + 1 < path.size(); ++l) s += distance(path[l], path[l + 1]);
  return s;
}

}  // namespace

// Swaps inward from both ends; first 2 and last 5 swap positions 2 with 5, then 3 with 4.
// Repeating the call with the same bounds restores the path.
void reverse_path(std::span<int32_t> path, int32_t last, int32_t first) {
  for (int32_t i = 0; i <= (last - first) / 2; ++i)
    tools::swap_integers(path[static_cast<std::size_t>(first + i - 1)], path[static_cast<std::size_t>(last - i - 1)]);
}

void update_best_orders(FArray<double, 1>& score, FArray<int32_t, 1>& tag, FArray<int32_t, 2>& order,
                        std::span<const int32_t> path, double s, double& worst, int32_t tag_value,
                        int32_t& worst_index) {
  const auto kept = static_cast<int32_t>(score.size());
  const auto loci = static_cast<int32_t>(path.size());
  for (int32_t i = 1; i <= kept; ++i) {
    if (std::abs(score(i) - s) > same_score) continue;
    bool equal = true;
    for (int32_t l = 1; l <= loci && equal; ++l) equal = order(l, i) == path[static_cast<std::size_t>(l - 1)];
    if (equal) return;
  }
  score(worst_index) = s;
  for (int32_t l = 1; l <= loci; ++l) order(l, worst_index) = path[static_cast<std::size_t>(l - 1)];
  tag(worst_index) = tag_value;
  // Starting from the new score makes the scan match at least the column just written, so
  // worst_index is set again even when every other score is smaller.
  worst = s;
  for (int32_t i = 1; i <= kept; ++i) {
    if (score(i) < worst) continue;
    worst = score(i);
    worst_index = i;
  }
}

void find_candidate_orders(rng_draws::WichmannHill& stream, const FArray<double, 2>& distance, FArray<double, 1>& score,
                           FArray<int32_t, 1>& tag, FArray<int32_t, 2>& order) {
  const auto loci = static_cast<int32_t>(distance.size(1));
  const auto kept = static_cast<int32_t>(score.size());
  score.fill(0.0);
  // One locus has a single order, and the orientation rule (first below last) could never be met.
  if (loci < 2 || kept < 1) return;

  std::vector<int32_t> path(static_cast<std::size_t>(loci));
  for (int32_t i = 1; i <= kept; ++i) {
    for (int32_t l = 1; l <= loci; ++l) path[static_cast<std::size_t>(l - 1)] = l;
    do {
      for (int32_t j = 1; j <= loci; ++j) {
        const double u = rng_draws::random_uniform(stream);
        // For u in [0, 1), k falls in j..loci: with 5 loci and j = 2, u = 0.5 gives k = 4.
        const int32_t k = j + static_cast<int32_t>((loci + 1 - j) * u);
        tools::swap_integers(path[static_cast<std::size_t>(j - 1)], path[static_cast<std::size_t>(k - 1)]);
      }
    } while (path.front() >= path.back());
    for (int32_t l = 1; l <= loci; ++l) order(l, i) = path[static_cast<std::size_t>(l - 1)];
    score(i) = path_score(distance, path);
  }

  for (int32_t l = 1; l <= loci; ++l) path[static_cast<std::size_t>(l - 1)] = order(l, 1);
  double current = score(1);
  double worst = score(1);
  int32_t worst_index = 1;
  for (int32_t i = 2; i <= kept; ++i) {
    if (score(i) <= worst) continue;
    worst = score(i);
    worst_index = i;
  }

  double temperature = start_temperature;
  const std::span<int32_t> whole(path);
  for (int32_t stage = 1; stage <= stages; ++stage) {
    int32_t accepted = 0;
    for (int32_t proposal = 1; proposal <= proposals_per_locus * loci; ++proposal) {
      // Gives 1 <= a < b <= loci, so a stretch holds at least two loci: with 5 loci, two draws of
      // 0.5 give a = 3 and b = 5.
      const int32_t a = static_cast<int32_t>((loci - 1) * rng_draws::random_uniform(stream)) + 1;
      const int32_t b = static_cast<int32_t>((loci - a) * rng_draws::random_uniform(stream)) + a + 1;
      reverse_path(whole, b, a);
      const double s = path_score(distance, path);
      const double u = rng_draws::random_uniform(stream);
      // A longer path passes with a probability that shrinks as the temperature falls: an increase
      // of 100 passes at about 0.90 when the temperature is 1000, but at 0.37 when it is 100.
      if (s - current < 0.0 || u < std::exp(-(s - current) / temperature)) {
        current = s;
        ++accepted;
        if (current < worst) {
          // Turning the whole path leaves its score unchanged, so current stays valid while the
          // duplicate test compares paths in one orientation.
          if (path.front() > path.back()) reverse_path(whole, loci, 1);
          update_best_orders(score, tag, order, path, current, worst, 1, worst_index);
        }
      } else {
        // The second reversal undoes the rejected proposal, keeping path in step with current.
        reverse_path(whole, b, a);
      }
      if (accepted >= acceptances_per_locus * loci) break;
    }
    temperature *= cooling;
  }
}

}  // namespace parlix::analysis_support
