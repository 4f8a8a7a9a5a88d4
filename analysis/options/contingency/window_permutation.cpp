#include "options/contingency/window_permutation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "host/core/tools.h"
#include "support/exact_tests.h"

namespace parlix::contingency_option {
namespace {

constexpr double tolerance = 1e-10;

double p_value_error(double p, int32_t samples) {
  return p <= 0.0 || p >= 1.0 ? 0.0 : std::sqrt(p * (1.0 - p) / samples);
}

// count[k] = the entries of category k among arrangement[0 .. first - 1], k = 1 .. categories.
// Four interleaved tallies (partial holds 4 (categories + 1) of them), so that runs of one
// category do not chain every increment on the one before.
void count_first_label(const int32_t* arrangement, int32_t first, int32_t categories, int32_t* partial,
                       int32_t* count) {
  const auto stride = static_cast<std::size_t>(categories) + 1;
  std::fill(partial, partial + 4 * stride, 0);
  int32_t i = 0;
  for (; i + 4 <= first; i += 4) {
    ++partial[arrangement[i]];
    ++partial[stride + static_cast<std::size_t>(arrangement[i + 1])];
    ++partial[2 * stride + static_cast<std::size_t>(arrangement[i + 2])];
    ++partial[3 * stride + static_cast<std::size_t>(arrangement[i + 3])];
  }
  for (; i < first; ++i) ++partial[arrangement[i]];
  for (int32_t k = 1; k <= categories; ++k)
    count[k] = partial[k] + partial[stride + static_cast<std::size_t>(k)] +
               partial[2 * stride + static_cast<std::size_t>(k)] + partial[3 * stride + static_cast<std::size_t>(k)];
}

// Writes `length` copies of `value` from out on, eight at a time, and returns the end.
int32_t* fill_run(int32_t* out, int32_t length, int32_t value) {
  using Eight = int32_t __attribute__((vector_size(32)));
  const Eight copies = Eight{} + value;
  int32_t i = 0;
  for (; i + 8 <= length; i += 8) std::memcpy(out + i, &copies, sizeof copies);
  for (; i < length; ++i) out[i] = value;
  return out + length;
}

}  // namespace

PermutationWorkspace::PermutationWorkspace(int32_t capacity) {
  const auto n = static_cast<std::size_t>(std::max(capacity, 1));
  for (auto* v : {&arrangement, &string_group, &permutation, &group_end, &category_total, &category_count})
    v->resize(n + 1);
  partial_count.resize(4 * (n + 1));
  expected.resize(n + 1);
  std_dev.resize(n + 1);
  draws.resize(n);
  log_factorial.resize(n + 1);
  log_factorial[0] = 0.0;
  for (std::size_t k = 1; k <= n; ++k) log_factorial[k] = log_factorial[k - 1] + std::log(static_cast<double>(k));
}

WindowResult window_permutation_test(const WindowSample& sample, int32_t samples, rng_draws::WichmannHill& stream,
                                     PermutationWorkspace& ws) {
  const auto n = static_cast<int32_t>(sample.category.size());
  const int32_t first = sample.first_label;
  const int32_t categories = sample.categories;
  int32_t* arrangement = ws.arrangement.data();  // entries at 0 .. n - 1
  int32_t* permutation = ws.permutation.data();  // positions 1 .. n at 0 .. n - 1
  int32_t* count = ws.category_count.data();     // categories 1 .. K at 1 .. K
  int32_t* total = ws.category_total.data();
  double* expected = ws.expected.data();
  double* std_dev = ws.std_dev.data();
  const double* log_factorial = ws.log_factorial.data();

  // Groups: the positions of the entries in ascending group index; group g ends at group_end[g].
  for (int32_t i = 0; i < n; ++i) ws.string_group[static_cast<std::size_t>(i)] = std::abs(sample.group[i]);
  const std::span<const int32_t> group_index(ws.string_group.data(), static_cast<std::size_t>(n));
  const std::span<int32_t> positions(permutation, static_cast<std::size_t>(n));
  if (sample.group_factor)
    tools::key_sort_integers(group_index, positions);
  else
    std::iota(positions.begin(), positions.end(), 1);
  int32_t groups = 0;
  ws.group_end[0] = 0;
  for (int32_t i = 2; i <= n; ++i)
    if (group_index[static_cast<std::size_t>(permutation[i - 1] - 1)] !=
        group_index[static_cast<std::size_t>(permutation[i - 2] - 1)])
      ws.group_end[static_cast<std::size_t>(++groups)] = i - 1;
  if (n > 0) ws.group_end[static_cast<std::size_t>(++groups)] = n;

  // Expected first-label counts and their standard deviations, summed over the groups.
  for (int32_t k = 1; k <= categories; ++k) {
    expected[k] = 0.0;
    std_dev[k] = 0.0;
    count[k] = 0;
    total[k] = 0;
  }
  for (int32_t i = 0; i < n; ++i) ++total[sample.category[i]];
  for (int32_t g = 1; g <= groups; ++g) {
    const int32_t begin = ws.group_end[static_cast<std::size_t>(g - 1)];
    const int32_t end = ws.group_end[static_cast<std::size_t>(g)];
    int32_t first_in_group = 0;
    for (int32_t i = begin; i < end; ++i) {
      const int32_t e = permutation[i] - 1;
      if (sample.group[e] < 0) ++first_in_group;
      ++count[sample.category[e]];
    }
    for (int32_t i = begin; i < end; ++i) {
      const int32_t k = sample.category[permutation[i] - 1];
      if (count[k] == 0) continue;
      const analysis_support::Moments m = analysis_support::hypergeometric_moments(count[k], first_in_group, end - begin);
      expected[k] += m.mean;
      std_dev[k] += m.variance;
      count[k] = 0;
    }
  }
  for (int32_t k = 1; k <= categories; ++k) std_dev[k] = std_dev[k] <= 0.0 ? 1.0 : std::sqrt(std_dev[k]);

  for (int32_t i = 0; i < n; ++i) arrangement[i] = sample.category[i];
  WindowResult result;
  double observed_f = 0.0;
  double observed_z = 0.0;
  int32_t fisher_count = 0;
  int32_t zmax_count = 0;
  for (int32_t r = 1; r <= samples + 1; ++r) {
    if (r >= 2) {
      const double* u = ws.draws.data();
      if (!sample.group_factor) {
        // Exchange i fixes position i for good, so after exchange N the first label range holds
        // its final entries; the later exchanges move entries only within the second label
        // range, which the sort below rewrites whatever its order. Their draws are skipped, not
        // made: the stream ends where the n - 1 draws of the whole shuffle leave it.
        const int32_t exchanges = std::min(first, n - 1);
        stream.uniform(std::span<double>(ws.draws.data(), static_cast<std::size_t>(std::max(exchanges, 0))));
        double remaining = n;  // n - i + 1, the entries exchange i chooses from
        for (int32_t i = 1; i <= exchanges; ++i, remaining -= 1.0) {
          const int32_t j = i + static_cast<int32_t>(remaining * *u++);
          std::swap(arrangement[i - 1], arrangement[j - 1]);
        }
        stream.skip(std::max(n - 1 - exchanges, 0));
      } else {
        // Every group's draws in group order, n_g - 1 of them per group of n_g entries.
        stream.uniform(std::span<double>(ws.draws.data(), static_cast<std::size_t>(n - groups)));
        for (int32_t g = 1; g <= groups; ++g) {
          const int32_t offset = ws.group_end[static_cast<std::size_t>(g - 1)];
          const int32_t size = ws.group_end[static_cast<std::size_t>(g)] - offset;
          for (int32_t i = 1; i <= size - 1; ++i) {
            const int32_t j = i + static_cast<int32_t>(static_cast<double>(size - i + 1) * *u++);
            std::swap(arrangement[permutation[offset + i - 1] - 1], arrangement[permutation[offset + j - 1] - 1]);
          }
        }
      }
    }
    count_first_label(arrangement, first, categories, ws.partial_count.data(), count);
    if (!sample.group_factor) {
      // Both label ranges sorted in place: equal categories are indistinguishable, so rewriting the
      // counts in ascending order is the arrangement a sort leaves.
      int32_t* out = arrangement;
      for (int32_t k = 1; k <= categories; ++k) out = fill_run(out, count[k], k);
      for (int32_t k = 1; k <= categories; ++k) out = fill_run(out, total[k] - count[k], k);
    }
    double f = 0.0;
    double z = 0.0;
    int32_t index = 0;
    for (int32_t k = 1; k <= categories; ++k) {
      f += log_factorial[count[k]] + log_factorial[total[k] - count[k]];
      const double zk = std::abs((count[k] - expected[k]) / std_dev[k]);
      if (zk >= z) {
        z = zk;
        index = k;
      }
    }
    if (r == 1) {
      observed_f = f;
      observed_z = z;
      result.most_aberrant = index;
      continue;
    }
    if (f >= observed_f - tolerance) ++fisher_count;
    if (z >= observed_z - tolerance) ++zmax_count;
  }
  result.p1 = static_cast<double>(fisher_count) / samples;
  result.p2 = static_cast<double>(zmax_count) / samples;
  result.e1 = p_value_error(result.p1, samples);
  result.e2 = p_value_error(result.p2, samples);
  return result;
}

}  // namespace parlix::contingency_option
