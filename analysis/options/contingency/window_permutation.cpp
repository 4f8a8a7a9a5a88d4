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

// Tallies of the first-label categories, four interleaved: partial[4 k + lane] for k = 0 ..
// categories, so that runs of one category do not chain every increment on the one before.
void clear_tallies(int32_t* partial, int32_t categories) {
  std::fill(partial, partial + 4 * (static_cast<std::size_t>(categories) + 1), 0);
}

// count[k] = the sum of the four tallies of category k, k = 1 .. categories.
void sum_tallies(const int32_t* partial, int32_t categories, int32_t* count) {
  for (int32_t k = 1; k <= categories; ++k)
    count[k] = partial[4 * k] + partial[4 * k + 1] + partial[4 * k + 2] + partial[4 * k + 3];
}

// Windows of up to 255 categories are shuffled as one byte an entry, the category itself.
constexpr int32_t byte_categories = 255;

// The sum of the 32 one-byte counters, eight bytes at a time: neighbouring bytes added into 16-bit
// sums, then the four sums of each word gathered in its top 16 bits by one multiplication.
uint32_t sum_of_bytes(const uint8_t (&bytes)[32]) {
  uint32_t total = 0;
  for (int word = 0; word < 4; ++word) {
    uint64_t x;
    std::memcpy(&x, bytes + 8 * word, sizeof x);
    constexpr uint64_t low_bytes = 0x00ff00ff00ff00ffULL;
    x = (x & low_bytes) + ((x >> 8) & low_bytes);
    total += static_cast<uint32_t>((x * 0x0001000100010001ULL) >> 48);
  }
  return total;
}

// count[k] = the values k among values[0 .. length - 1], k = 1, 2, 3, in one pass of 32 values
// at a time: one-byte counters per value, each summed before it could pass 255.
[[gnu::target_clones("avx2", "default")]] void count_values_to_three(const uint8_t* values, int32_t length,
                                                                     int32_t* count) {
  using Bytes = uint8_t __attribute__((vector_size(32)));
  constexpr int32_t lanes = 32;
  constexpr int32_t most_steps = 255;
  const Bytes one = Bytes{} + 1;
  const Bytes two = Bytes{} + 2;
  const Bytes three = Bytes{} + 3;
  int32_t total[3] = {0, 0, 0};
  int32_t i = 0;
  while (i + lanes <= length) {
    const int32_t stop = std::min(length - lanes + 1, i + most_steps * lanes);
    Bytes ones{};
    Bytes twos{};
    Bytes threes{};
    for (; i < stop; i += lanes) {
      Bytes chunk;
      std::memcpy(&chunk, values + i, sizeof chunk);
      // A compare gives -1 in each lane that matches.
      ones -= reinterpret_cast<Bytes>(chunk == one);
      twos -= reinterpret_cast<Bytes>(chunk == two);
      threes -= reinterpret_cast<Bytes>(chunk == three);
    }
    const Bytes* counters[3] = {&ones, &twos, &threes};
    for (int k = 0; k < 3; ++k) {
      uint8_t bytes[lanes];
      std::memcpy(bytes, counters[k], sizeof bytes);
      total[k] += static_cast<int32_t>(sum_of_bytes(bytes));
    }
  }
  for (; i < length; ++i)
    if (values[i] >= 1 && values[i] <= 3) ++total[values[i] - 1];
  for (int k = 0; k < 3; ++k) count[k + 1] = total[k];
}

// count[k] = the values k among values[0 .. length - 1], k = 1 .. categories: for up to four
// categories by comparing every value with the first three (the fourth is the rest), else by
// tallies.
void count_byte_categories(const uint8_t* values, int32_t length, int32_t categories, int32_t* partial,
                           int32_t* count) {
  if (categories <= 4) {
    int32_t counted[4];
    count_values_to_three(values, length, counted);
    for (int32_t k = 1; k <= std::min(categories, 3); ++k) count[k] = counted[k];
    if (categories == 4) count[4] = length - counted[1] - counted[2] - counted[3];
    return;
  }
  clear_tallies(partial, categories);
  for (int32_t i = 0; i < length; ++i) ++partial[4 * values[i] + (i & 3)];
  sum_tallies(partial, categories, count);
}

// count[k] = the entries of category k among arrangement[0 .. first - 1], k = 1 .. categories.
void count_first_label(const int32_t* arrangement, int32_t first, int32_t categories, int32_t* partial,
                       int32_t* count) {
  clear_tallies(partial, categories);
  for (int32_t i = 0; i < first; ++i) ++partial[4 * arrangement[i] + (i & 3)];
  sum_tallies(partial, categories, count);
}

// target[i] = i + floor((n - i) u[i]) for i = 0 .. exchanges - 1: the position (from 0) that
// exchange i + 1 of a Fisher-Yates shuffle of n entries swaps with, eight at a time. The products
// and their truncation are those of the one-at-a-time form, whatever the instruction set.
[[gnu::target_clones("avx512f", "avx2", "default")]] void exchange_targets(const double* u, int32_t exchanges,
                                                                          int32_t n, int32_t* target) {
  using Doubles = double __attribute__((vector_size(64)));
  using Ints = int32_t __attribute__((vector_size(32)));
  const Doubles lane_offset = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};
  const Ints lane = {0, 1, 2, 3, 4, 5, 6, 7};
  int32_t i = 0;
  for (; i + 8 <= exchanges; i += 8) {
    Doubles draws;
    std::memcpy(&draws, u + i, sizeof draws);
    const Doubles remaining = (Doubles{} + static_cast<double>(n - i)) - lane_offset;
    const Ints t = __builtin_convertvector(remaining * draws, Ints) + (Ints{} + i) + lane;
    std::memcpy(target + i, &t, sizeof t);
  }
  for (; i < exchanges; ++i) target[i] = i + static_cast<int32_t>(static_cast<double>(n - i) * u[i]);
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
  byte_arrangement.resize(n + 1);
  partial_count.resize(4 * (n + 1));
  exchange_target.resize(n);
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
  // Without groups the shuffles start from the sorted label ranges; with up to 255 categories
  // they shuffle the categories as bytes (the sort below writes them from replicate 1 on).
  const bool bytes = !sample.group_factor && categories <= byte_categories;
  uint8_t* values = ws.byte_arrangement.data();
  WindowResult result;
  double observed_f = 0.0;
  double observed_z = 0.0;
  int32_t fisher_count = 0;
  int32_t zmax_count = 0;
  for (int32_t r = 1; r <= samples + 1; ++r) {
    if (r >= 2) {
      if (!sample.group_factor) {
        // Exchange i fixes position i for good, so after exchange N the first label range holds
        // its final entries; the later exchanges move entries only within the second label
        // range, which the sort below rewrites whatever its order. Their draws are skipped, not
        // made: the stream ends where the n - 1 draws of the whole shuffle leave it.
        const int32_t exchanges = std::max(std::min(first, n - 1), 0);
        if (bytes) {
          // With n entries all in the first label, the last position is counted as the exchanges
          // leave it.
          stream.shuffle_front(std::span<uint8_t>(values, static_cast<std::size_t>(n)), exchanges);
          count_byte_categories(values, first, categories, ws.partial_count.data(), count);
        } else {
          stream.uniform(std::span<double>(ws.draws.data(), static_cast<std::size_t>(exchanges)));
          int32_t* target = ws.exchange_target.data();
          exchange_targets(ws.draws.data(), exchanges, n, target);
          // The first label range is tallied as the exchanges fix it (with n entries all in the
          // first label, the last position is left as the exchanges leave it).
          // Position i is never read again once exchange i + 1 has fixed it, and the sort below
          // rewrites the whole arrangement, so only the exchanged-in entry's tally is kept.
          int32_t* partial = ws.partial_count.data();
          clear_tallies(partial, categories);
          for (int32_t i = 0; i < exchanges; ++i) {
            const int32_t moved = arrangement[target[i]];
            arrangement[target[i]] = arrangement[i];
            ++partial[4 * moved + (i & 3)];
          }
          for (int32_t i = exchanges; i < first; ++i) ++partial[4 * arrangement[i]];
          sum_tallies(partial, categories, count);
        }
        stream.skip(std::max(n - 1 - exchanges, 0));
      } else {
        // Every group's draws in group order, n_g - 1 of them per group of n_g entries.
        stream.uniform(std::span<double>(ws.draws.data(), static_cast<std::size_t>(n - groups)));
        const double* u = ws.draws.data();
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
    if (r == 1 || sample.group_factor)
      count_first_label(arrangement, first, categories, ws.partial_count.data(), count);
    if (!sample.group_factor) {
      // Both label ranges sorted in place: equal categories are indistinguishable, so rewriting the
      // counts in ascending order is the arrangement a sort leaves.
      if (bytes) {
        uint8_t* out = values;
        for (int32_t k = 1; k <= categories; ++k) out = std::fill_n(out, count[k], static_cast<uint8_t>(k));
        for (int32_t k = 1; k <= categories; ++k) out = std::fill_n(out, total[k] - count[k], static_cast<uint8_t>(k));
      } else {
        int32_t* out = arrangement;
        for (int32_t k = 1; k <= categories; ++k) out = fill_run(out, count[k], k);
        for (int32_t k = 1; k <= categories; ++k) out = fill_run(out, total[k] - count[k], k);
      }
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

int64_t window_permutation_draws(int32_t entries, int32_t groups, int32_t samples) {
  return static_cast<int64_t>(samples) * (entries - groups);
}

}  // namespace parlix::contingency_option
