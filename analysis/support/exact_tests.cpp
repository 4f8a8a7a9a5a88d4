#include "support/exact_tests.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace parlix::analysis_support {

Moments hypergeometric_moments(int32_t a, int32_t b, int32_t n) {
  if (n < 1) return {};
  const double da = a;
  const double db = b;
  const double dn = n;
  Moments out;
  out.mean = da * db / dn;
  if (n >= 2) out.variance = (dn - db) * out.mean * (dn - da) / ((dn - 1.0) * dn);
  return out;
}

double balls_in_boxes_distribution(std::span<const double> p, int32_t m, int32_t boxes, int32_t balls, int32_t r) {
  const auto width = static_cast<std::size_t>(r + 1);
  const auto rows = static_cast<std::size_t>(balls + 1);
  // table[k * width + l]: k balls in the boxes so far, at most l of them holding m or more.
  std::vector<double> table(rows * width, 1.0);
  std::vector<double> next(rows * width);
  std::vector<double> binomial(rows);
  for (int32_t k = m; k <= balls; ++k) table[static_cast<std::size_t>(k) * width] = 0.0;
  double weight = p[0];
  for (int32_t i = 2; i <= boxes; ++i) {
    weight += p[static_cast<std::size_t>(i - 1)];
    const double q = p[static_cast<std::size_t>(i - 1)] / weight;
    std::fill(binomial.begin(), binomial.end(), 0.0);
    binomial[0] = 1.0;
    for (int32_t k = 0; k <= balls; ++k) {
      for (int32_t l = 0; l <= r; ++l) {
        double sum = 0.0;
        for (int32_t t = 0; t <= std::min(k, m - 1); ++t)
          sum += binomial[static_cast<std::size_t>(t)] *
                 table[static_cast<std::size_t>(k - t) * width + static_cast<std::size_t>(l)];
        if (l >= 1)
          for (int32_t t = m; t <= k; ++t)
            sum += binomial[static_cast<std::size_t>(t)] *
                   table[static_cast<std::size_t>(k - t) * width + static_cast<std::size_t>(l - 1)];
        next[static_cast<std::size_t>(k) * width + static_cast<std::size_t>(l)] = sum;
      }
      // Row k + 1 of the binomial terms of the new box, from the top down so that row k is read.
      for (int32_t t = std::min(k + 1, balls); t >= 1; --t)
        binomial[static_cast<std::size_t>(t)] =
            (1.0 - q) * binomial[static_cast<std::size_t>(t)] + q * binomial[static_cast<std::size_t>(t - 1)];
      binomial[0] *= 1.0 - q;
    }
    table.swap(next);
  }
  return table[static_cast<std::size_t>(balls) * width + static_cast<std::size_t>(r)];
}

PairwiseMeasures pairwise_measures(const FArray<int32_t, 2>& table) {
  const int64_t rows = table.size(1);
  const int64_t columns = table.size(2);
  PairwiseMeasures out;
  const bool two_by_two = rows == 2 && columns == 2;
  if (!two_by_two) out.dprime = std::numeric_limits<double>::max();
  std::vector<int64_t> row_sum(static_cast<std::size_t>(rows), 0);
  std::vector<int64_t> column_sum(static_cast<std::size_t>(columns), 0);
  int64_t total = 0;
  for (int64_t j = 1; j <= rows; ++j)
    for (int64_t k = 1; k <= columns; ++k) {
      row_sum[static_cast<std::size_t>(j - 1)] += table(j, k);
      column_sum[static_cast<std::size_t>(k - 1)] += table(j, k);
      total += table(j, k);
    }
  if (total == 0) return out;
  const double n = static_cast<double>(total);
  std::vector<double> p(static_cast<std::size_t>(rows));
  std::vector<double> q(static_cast<std::size_t>(columns));
  double p_squares = 0.0;
  double q_squares = 0.0;
  for (int64_t j = 0; j < rows; ++j) {
    p[static_cast<std::size_t>(j)] = static_cast<double>(row_sum[static_cast<std::size_t>(j)]) / n;
    p_squares += p[static_cast<std::size_t>(j)] * p[static_cast<std::size_t>(j)];
  }
  for (int64_t k = 0; k < columns; ++k) {
    q[static_cast<std::size_t>(k)] = static_cast<double>(column_sum[static_cast<std::size_t>(k)]) / n;
    q_squares += q[static_cast<std::size_t>(k)] * q[static_cast<std::size_t>(k)];
  }
  double chi2 = 0.0;
  double squares = 0.0;
  for (int64_t j = 1; j <= rows; ++j)
    for (int64_t k = 1; k <= columns; ++k) {
      const double expected = p[static_cast<std::size_t>(j - 1)] * n * q[static_cast<std::size_t>(k - 1)];
      const double deviation = table(j, k) - expected;
      if (expected > 0.0) chi2 += deviation * deviation / expected;
      squares += deviation * deviation;
    }
  out.chi2_per_n = chi2 / n;
  out.d2 = squares / (n * n);
  out.d2_normalised = out.d2 / ((1.0 - q_squares) * (1.0 - p_squares));
  if (two_by_two) {
    const double d = table(1, 1) / n - p[0] * q[0];
    out.dprime = d >= 0.0 ? d / std::min(p[0] * q[1], p[1] * q[0]) : d / std::min(p[0] * q[0], p[1] * q[1]);
  }
  return out;
}

}  // namespace parlix::analysis_support
