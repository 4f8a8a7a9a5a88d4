#include "options/equilibrium/equilibrium_permutation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace parlix::hwe_ld_option {
namespace {

constexpr double tolerance = 1e-10;

PermutationResult p_value(int32_t count, int32_t samples) {
  PermutationResult r;
  r.p = static_cast<double>(count) / samples;
  r.error = r.p <= 0.0 || r.p >= 1.0 ? 0.0 : std::sqrt(r.p * (1.0 - r.p) / samples);
  return r;
}

// Fisher-Yates over the positions 1 .. size of a strided sequence with the draws u[0 .. size - 2].
const double* shuffle(int32_t* first, int32_t size, std::size_t stride, const double* u) {
  for (int32_t i = 1; i <= size - 1; ++i) {
    const int32_t j = i + static_cast<int32_t>(static_cast<double>(size - i + 1) * *u++);
    std::swap(first[static_cast<std::size_t>(i - 1) * stride], first[static_cast<std::size_t>(j - 1) * stride]);
  }
  return u;
}

// The same over a contiguous sequence, its exchange targets computed first in a loop of their own
// (the same products and truncations), so that the exchanges wait on nothing but memory.
void shuffle_contiguous(int32_t* first, int32_t size, const double* u, int32_t* target) {
  for (int32_t i = 1; i <= size - 1; ++i)
    target[i - 1] = i - 1 + static_cast<int32_t>(static_cast<double>(size - i + 1) * u[i - 1]);
  for (int32_t i = 0; i < size - 1; ++i) std::swap(first[i], first[target[i]]);
}

}  // namespace

EquilibriumWorkspace::EquilibriumWorkspace(int32_t entries, int32_t width) {
  const auto m = static_cast<std::size_t>(std::max(entries, 1));
  const auto w = static_cast<std::size_t>(std::max(width, 2));
  sorted.resize(m * w);
  order.resize(m);
  next_order.resize(m);
  bucket.resize(m + 1);
  list.resize(2 * m);
  exchange_target.resize(2 * m);
  values.resize(m);
  draws.resize(2 * m * w);
  log_factorial.resize(m + 1);
  log_factorial[0] = 0.0;
  for (std::size_t k = 1; k <= m; ++k) log_factorial[k] = log_factorial[k - 1] + std::log(static_cast<double>(k));
}

// Sorts the rows ascending by counting passes from the last position to the first (each code of
// position k lies in 0 .. buckets[k] - 1); equal rows are indistinguishable, so the result is the
// order any sort leaves.
void EquilibriumWorkspace::sort_rows(std::span<int32_t> rows, int32_t width, std::span<const int32_t> buckets) {
  const auto w = static_cast<std::size_t>(width);
  const std::size_t m = rows.size() / w;
  for (std::size_t i = 0; i < m; ++i) order[i] = static_cast<int32_t>(i);
  for (std::size_t k = w; k-- > 0;) {
    const auto size = static_cast<std::size_t>(buckets[k]);
    if (bucket.size() < size + 1) bucket.resize(size + 1);
    std::fill(bucket.begin(), bucket.begin() + static_cast<std::ptrdiff_t>(size + 1), 0);
    for (std::size_t i = 0; i < m; ++i) ++bucket[static_cast<std::size_t>(rows[i * w + k]) + 1];
    for (std::size_t b = 1; b <= size; ++b) bucket[b] += bucket[b - 1];
    for (std::size_t i = 0; i < m; ++i) {
      const int32_t r = order[i];
      next_order[static_cast<std::size_t>(bucket[static_cast<std::size_t>(rows[static_cast<std::size_t>(r) * w + k])]++)] = r;
    }
    order.swap(next_order);
  }
  for (std::size_t i = 0; i < m; ++i)
    std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(order[i]) * w), w,
                sorted.begin() + static_cast<std::ptrdiff_t>(i * w));
  std::copy_n(sorted.begin(), m * w, rows.begin());
}

// Minus the sum of log(run!) over the runs of equal rows of the sorted rows.
double EquilibriumWorkspace::run_statistic(std::span<const int32_t> rows, int32_t width) const {
  const auto w = static_cast<std::size_t>(width);
  const std::size_t m = rows.size() / w;
  double statistic = 0.0;
  std::size_t run = 1;
  for (std::size_t i = 1; i <= m; ++i) {
    if (i < m && std::equal(rows.begin() + static_cast<std::ptrdiff_t>(i * w),
                            rows.begin() + static_cast<std::ptrdiff_t>(i * w + w),
                            rows.begin() + static_cast<std::ptrdiff_t>((i - 1) * w))) {
      ++run;
      continue;
    }
    statistic -= log_factorial[run];
    run = 1;
  }
  return statistic;
}

PermutationResult locus_permutation_test(std::span<int32_t> rows, int32_t width, int32_t samples,
                                         rng_draws::WichmannHill& stream, EquilibriumWorkspace& ws) {
  const auto w = static_cast<std::size_t>(width);
  const auto m = static_cast<int32_t>(rows.size() / w);
  // Each position's codes become their ranks among the position's distinct codes: the same order
  // and the same equalities, in a range the counting passes can use.
  std::vector<int32_t> buckets(w);
  for (std::size_t k = 0; k < w; ++k) {
    for (int32_t i = 0; i < m; ++i) ws.values[static_cast<std::size_t>(i)] = rows[static_cast<std::size_t>(i) * w + k];
    const auto first = ws.values.begin();
    const auto last = first + m;
    std::sort(first, last);
    const auto distinct = std::unique(first, last);
    buckets[k] = static_cast<int32_t>(distinct - first);
    for (int32_t i = 0; i < m; ++i) {
      int32_t& code = rows[static_cast<std::size_t>(i) * w + k];
      code = static_cast<int32_t>(std::lower_bound(first, distinct, code) - first);
    }
  }
  int32_t count = 0;
  double observed = 0.0;
  for (int32_t sample = 1; sample <= samples + 1; ++sample) {
    if (sample >= 2 && m >= 2) {
      stream.uniform(std::span<double>(ws.draws.data(), (w - 1) * static_cast<std::size_t>(m - 1)));
      const double* u = ws.draws.data();
      for (std::size_t k = 0; k + 1 < w; ++k) u = shuffle(rows.data() + k, m, w, u);
    }
    ws.sort_rows(rows, width, buckets);
    const double statistic = ws.run_statistic(rows, width);
    if (sample == 1)
      observed = statistic;
    else if (statistic <= observed + tolerance)
      ++count;
  }
  return p_value(count, samples);
}

PermutationResult allele_permutation_test(std::span<int32_t> pairs, int32_t alleles, int32_t samples,
                                          rng_draws::WichmannHill& stream, EquilibriumWorkspace& ws) {
  const auto m = static_cast<int32_t>(pairs.size() / 2);
  const auto half = static_cast<std::size_t>(m);
  const auto a = static_cast<std::size_t>(alleles);
  // With few possible genotypes a sample is counted genotype by genotype (key smaller * A + larger,
  // ascending in the order of the sorted genotypes) and the next sample's pool written from the
  // counts; otherwise the genotypes are sorted by counting passes over their two alleles.
  const bool by_genotype = a * a <= half + 64;
  if (by_genotype) ws.bucket.assign(std::max(a * a, ws.bucket.size()), 0);
  const int32_t buckets[2] = {alleles, alleles};
  int32_t* list = ws.list.data();
  for (std::size_t i = 0; i < half; ++i) {
    list[i] = pairs[2 * i];
    list[half + i] = pairs[2 * i + 1];
  }
  int32_t count = 0;
  double observed = 0.0;
  for (int32_t sample = 1; sample <= samples + 1; ++sample) {
    if (sample >= 2 && m >= 1) {
      stream.uniform(std::span<double>(ws.draws.data(), static_cast<std::size_t>(2 * m - 1)));
      shuffle_contiguous(list, 2 * m, ws.draws.data(), ws.exchange_target.data());
    }
    double statistic = 0.0;
    int32_t heterozygotes = 0;
    if (by_genotype) {
      int32_t* genotype_count = ws.bucket.data();
      for (std::size_t i = 0; i < half; ++i) {
        const auto x = static_cast<std::size_t>(list[i]);
        const auto y = static_cast<std::size_t>(list[half + i]);
        ++genotype_count[x < y ? x * a + y : y * a + x];
        heterozygotes += x != y;
      }
      std::size_t at = 0;
      for (std::size_t x = 0; x < a; ++x)
        for (std::size_t y = x; y < a; ++y) {
          int32_t& n = genotype_count[x * a + y];
          statistic -= ws.log_factorial[static_cast<std::size_t>(n)];
          for (; n > 0; --n, ++at) {
            list[at] = static_cast<int32_t>(x);
            list[half + at] = static_cast<int32_t>(y);
          }
        }
    } else {
      for (std::size_t i = 0; i < half; ++i) {
        pairs[2 * i] = std::min(list[i], list[half + i]);
        pairs[2 * i + 1] = std::max(list[i], list[half + i]);
        heterozygotes += pairs[2 * i] != pairs[2 * i + 1];
      }
      ws.sort_rows(pairs, 2, buckets);
      statistic = ws.run_statistic(pairs, 2);
      for (std::size_t i = 0; i < half; ++i) {
        list[i] = pairs[2 * i];
        list[half + i] = pairs[2 * i + 1];
      }
    }
    for (int32_t h = 0; h < heterozygotes; ++h) statistic += std::numbers::ln2;
    if (sample == 1)
      observed = statistic;
    else if (statistic <= observed + tolerance)
      ++count;
  }
  return p_value(count, samples);
}

int64_t locus_permutation_draws(int32_t m, int32_t width, int32_t samples) {
  return m < 2 ? 0 : static_cast<int64_t>(samples) * (width - 1) * (m - 1);
}

int64_t allele_permutation_draws(int32_t m, int32_t samples) {
  return m < 1 ? 0 : static_cast<int64_t>(samples) * (2 * static_cast<int64_t>(m) - 1);
}

}  // namespace parlix::hwe_ld_option
