#include "options/transmission_test/transmission_statistics.h"

#include <cmath>
#include <limits>
#include <utility>

namespace parlix::transmission_test_option {
namespace {

struct Statistics {
  double chi_square = 0.0;
  double largest_residual = 0.0;
};

// Recomputed from the counts alone, so that equal counts give bit-equal statistics and a resample
// that reproduces the observed counts ties with them.
Statistics statistics(const std::vector<int64_t>& passed, const std::vector<double>& mean,
                      const std::vector<double>& std_dev) {
  Statistics s;
  for (std::size_t a = 0; a < passed.size(); ++a) {
    if (!(mean[a] > 0.0)) continue;
    const double z = (static_cast<double>(passed[a]) - mean[a]) / std_dev[a];
    s.chi_square += 2.0 * z * z;
    s.largest_residual = std::max(s.largest_residual, std::fabs(z));
  }
  return s;
}

void find_extreme_alleles(TransmissionTest& t) {
  double largest = -std::numeric_limits<double>::infinity();
  double smallest = std::numeric_limits<double>::infinity();
  double farthest = -std::numeric_limits<double>::infinity();
  for (std::size_t a = 0; a < t.z.size(); ++a) {
    if (!(t.mean[a] > 0.0)) continue;
    const double z = t.z[a];
    const auto number = static_cast<int32_t>(a + 1);
    if (z > largest) {
      largest = z;
      t.over = number;
    }
    if (z < smallest) {
      smallest = z;
      t.under = number;
    }
    if (std::fabs(z) > farthest) {
      farthest = std::fabs(z);
      t.extreme = number;
    }
  }
}

}  // namespace

TransmissionTest test_transmissions(TransmissionTable table, int32_t alleles, int32_t samples,
                                    rng_draws::WichmannHill& stream) {
  const auto n = static_cast<std::size_t>(alleles);
  TransmissionTest t;
  t.passed.assign(n, 0);
  t.mean.assign(n, 0.0);
  t.z.assign(n, 0.0);
  std::vector<double> std_dev(n, 0.0);
  const std::size_t rows = table.transmitted.size();
  for (std::size_t r = 0; r < rows; ++r) {
    const auto handed_on = static_cast<std::size_t>(table.transmitted[r] - 1);
    ++t.passed[handed_on];
    t.mean[handed_on] += 0.5;
    t.mean[static_cast<std::size_t>(table.kept[r] - 1)] += 0.5;
  }
  for (std::size_t a = 0; a < n; ++a) {
    std_dev[a] = std::sqrt(0.5 * t.mean[a]);
    if (t.mean[a] > 0.0) t.z[a] = (static_cast<double>(t.passed[a]) - t.mean[a]) / std_dev[a];
  }
  const Statistics observed = statistics(t.passed, t.mean, std_dev);
  t.chi_square = observed.chi_square;
  t.largest_residual = observed.largest_residual;
  find_extreme_alleles(t);

  // Each flip moves one transmission from the allele handed on to the allele kept.
  std::vector<int64_t> passed = t.passed;
  int64_t count1 = 0;
  int64_t count2 = 0;
  for (int32_t s = 1; s <= samples; ++s) {
    for (std::size_t r = 0; r < rows; ++r) {
      if (rng_draws::random_integer(stream, 2) != 1) continue;
      --passed[static_cast<std::size_t>(table.transmitted[r] - 1)];
      ++passed[static_cast<std::size_t>(table.kept[r] - 1)];
      std::swap(table.transmitted[r], table.kept[r]);
    }
    const Statistics resampled = statistics(passed, t.mean, std_dev);
    if (resampled.chi_square >= observed.chi_square) ++count1;
    if (resampled.largest_residual >= observed.largest_residual) ++count2;
  }
  t.p_chi_square = static_cast<double>(count1) / samples;
  t.p_largest_residual = static_cast<double>(count2) / samples;
  return t;
}

}  // namespace parlix::transmission_test_option
