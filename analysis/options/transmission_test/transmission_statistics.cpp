#include "options/transmission_test/transmission_statistics.h"

#include <algorithm>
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

TransmissionTest test_transmissions(const TransmissionTable& table, int32_t alleles, int32_t samples,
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

  // A resample's counts follow from which rows are exchanged against the observed table: row r
  // exchanged adds one to passed(kept_r) and takes one from passed(transmitted_r). The draws of
  // a run of resamples come at once, and the flips are applied without branching on them.
  std::vector<uint8_t> exchanged(rows, 0);
  std::vector<int32_t> present;
  std::vector<std::vector<uint8_t>> gains;   // per present allele: 1 where it is the row's kept allele
  std::vector<std::vector<uint8_t>> losses;  // and where it is the row's transmitted allele
  for (std::size_t a = 0; a < n; ++a) {
    if (!(t.mean[a] > 0.0)) continue;
    present.push_back(static_cast<int32_t>(a));
    std::vector<uint8_t>& gain = gains.emplace_back(rows, 0);
    std::vector<uint8_t>& loss = losses.emplace_back(rows, 0);
    for (std::size_t r = 0; r < rows; ++r) {
      gain[r] = static_cast<std::size_t>(table.kept[r] - 1) == a ? 1 : 0;
      loss[r] = static_cast<std::size_t>(table.transmitted[r] - 1) == a ? 1 : 0;
    }
  }
  constexpr std::size_t draws_per_run = 8192;
  const std::size_t resamples_per_run = rows == 0 ? static_cast<std::size_t>(samples)
                                                  : std::max<std::size_t>(1, draws_per_run / rows);
  std::vector<double> draws;
  std::vector<int64_t> passed = t.passed;
  int64_t count1 = 0;
  int64_t count2 = 0;
  for (int64_t done = 0; done < samples;) {
    const std::size_t run = std::min<std::size_t>(resamples_per_run, static_cast<std::size_t>(samples - done));
    draws.resize(run * rows);
    stream.uniform(draws);
    for (std::size_t k = 0; k < run; ++k) {
      // random_integer(2) is 1, the row exchanged, exactly when the uniform is below 1/2.
      const double* u = draws.data() + k * rows;
      for (std::size_t r = 0; r < rows; ++r) exchanged[r] ^= static_cast<uint8_t>(u[r] < 0.5);
      for (std::size_t i = 0; i < present.size(); ++i) {
        const uint8_t* gain = gains[i].data();
        const uint8_t* loss = losses[i].data();
        uint32_t in = 0;
        uint32_t out = 0;
        for (std::size_t r = 0; r < rows; ++r) {
          in += exchanged[r] & gain[r];
          out += exchanged[r] & loss[r];
        }
        const auto a = static_cast<std::size_t>(present[i]);
        passed[a] = t.passed[a] + static_cast<int64_t>(in) - static_cast<int64_t>(out);
      }
      const Statistics resampled = statistics(passed, t.mean, std_dev);
      if (resampled.chi_square >= observed.chi_square) ++count1;
      if (resampled.largest_residual >= observed.largest_residual) ++count2;
    }
    done += static_cast<int64_t>(run);
  }
  t.p_chi_square = static_cast<double>(count1) / samples;
  t.p_largest_residual = static_cast<double>(count2) / samples;
  return t;
}

}  // namespace parlix::transmission_test_option
