// The permutation test of one case-control window: the Fisher statistic (the log-factorials of the
// category counts of both labels) and Zmax (the largest standardised deviation of a category's
// first-label count from its expectation), with p-values from replicates in which the entries'
// categories are shuffled within their permutation groups.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "probability/rng_draws.h"

namespace parlix::contingency_option {

// The complete entries of one window, in entry order: entries 0 .. first_label - 1 carry the first
// label, the rest the second.
struct WindowSample {
  std::span<const int32_t> category;  // 1..categories: the rank of the entry's window string
  int32_t categories = 0;             // K, the distinct window strings
  std::span<const int32_t> group;     // the signed group of each entry
  int32_t first_label = 0;            // N
  bool group_factor = false;          // the groups come from a group factor (else one group)
};

struct WindowResult {
  double p1 = 1.0;  // Fisher p-value and its standard error
  double p2 = 1.0;  // Zmax p-value and its standard error
  double e1 = 0.0;
  double e2 = 0.0;
  int32_t most_aberrant = 0;  // the category attaining the observed Zmax (the later one on ties)
};

// Work arrays for windows of up to `capacity` entries, sized once per run.
class PermutationWorkspace {
 public:
  explicit PermutationWorkspace(int32_t capacity);

 private:
  friend WindowResult window_permutation_test(const WindowSample&, int32_t, rng_draws::WichmannHill&, PermutationWorkspace&);
  std::vector<int32_t> arrangement;     // the category of each entry as the shuffles leave it
  std::vector<uint8_t> byte_arrangement;  // or as bytes, for up to 255 categories without groups
  std::vector<int32_t> string_group;    // |signed group| of each entry
  std::vector<int32_t> permutation;     // entry positions (1-based) in ascending group
  std::vector<int32_t> group_end;       // last position of each group in permutation
  std::vector<int32_t> category_total;  // entries of each category (index k)
  std::vector<int32_t> category_count;  // entries of each category within a group, or in the first label
  std::vector<int32_t> partial_count;   // four interleaved tallies of the first-label categories
  std::vector<double> expected;         // expected first-label count of each category
  std::vector<double> std_dev;
  std::vector<double> log_factorial;    // log(k!) for k = 0 .. capacity
  std::vector<double> draws;            // the uniform draws of one replicate
  std::vector<int32_t> exchange_target; // the position each exchange swaps with
};

// Replicate 1 is the observed arrangement, replicates 2 .. samples + 1 each shuffle the
// arrangement the previous one left, group by group in ascending group order, by Fisher-Yates
// (n_g - 1 draws per group of n_g entries). Without a group factor both label ranges are sorted
// in place after every replicate, so the next shuffle starts from the sorted ranges. A replicate
// counts when its statistic is at least the observed one less 1e-10; p = count / samples, and its
// standard error sqrt(p (1 - p) / samples) when 0 < p < 1, else 0. samples must be at least 1.
WindowResult window_permutation_test(const WindowSample& sample, int32_t samples, rng_draws::WichmannHill& stream,
                                     PermutationWorkspace& workspace);

// The values window_permutation_test draws for a window of `entries` complete entries in `groups`
// permutation groups: samples * (entries - groups), known before the first draw.
int64_t window_permutation_draws(int32_t entries, int32_t groups, int32_t samples);

}  // namespace parlix::contingency_option
