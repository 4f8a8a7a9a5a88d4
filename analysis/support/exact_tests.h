// Statistics of the exact and permutation tests of case-control windows and of equilibrium:
// pure functions of their arguments.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"

namespace parlix::analysis_support {

struct ZMax {
  int32_t index = 0;  // the category attaining the largest |z| (the later one on ties)
  double zmax = 0.0;
};

// The largest |count - expected| / sd over the categories, where count is the length of each
// category's run in the sorted labels. The categories come in the order of the labels' runs, and
// every sd is above 0. Labels and categories compare with blanks padding the shorter.
template <std::size_t N, std::size_t M>
ZMax z_max_statistic(std::span<const FixedText<N>> categories, std::span<const FixedText<M>> labels,
                     std::span<const double> expected, std::span<const double> sd) {
  ZMax out;
  std::size_t t = 0;  // the label position runs on from one category to the next
  for (std::size_t i = 0; i < categories.size(); ++i) {
    int32_t count = 0;
    while (t < labels.size() && labels[t] == categories[i]) {
      ++count;
      if (t + 1 == labels.size()) break;
      ++t;
    }
    const double z = std::abs((count - expected[i]) / sd[i]);
    if (z >= out.zmax) out = {static_cast<int32_t>(i + 1), z};
  }
  return out;
}

// Minus the log of the product of the factorials of the run lengths of the sorted labels: for
// A, A, B, B, B it is -log(2! 3!) = -log 12; 0 for fewer than two labels or no repeats.
template <std::size_t N>
double fisher_statistic(std::span<const FixedText<N>> labels) {
  double statistic = 0.0;
  int32_t run = 1;
  for (std::size_t t = 1; t < labels.size(); ++t) {
    run = labels[t] == labels[t - 1] ? run + 1 : 1;
    if (run > 1) statistic -= std::log(static_cast<double>(run));
  }
  return statistic;
}

struct Moments {
  double mean = 0.0;
  double variance = 0.0;
};

// Mean and variance of the number of marked items among b drawn without replacement from n
// items of which a are marked: a b / n and (n - b) mean (n - a) / ((n - 1) n); the variance is 0
// for n below 2, and both are 0 for n below 1.
Moments hypergeometric_moments(int32_t a, int32_t b, int32_t n);

// The probability that at most r of the boxes 1..boxes receive m or more of `balls` balls, each
// ball falling into box j with probability p(j) / sum(p), by adding the boxes one at a time
// (a binomial split of the balls between the new box and those before it). p holds at least
// `boxes` weights.
double balls_in_boxes_distribution(std::span<const double> p, int32_t m, int32_t boxes, int32_t balls, int32_t r);

struct PairwiseMeasures {
  double chi2_per_n = 0.0;     // chi-square of independence divided by the total
  double d2 = 0.0;             // sum of squared deviations from the expected counts / total^2
  double d2_normalised = 0.0;  // d2 / ((1 - sum of squared column frequencies)(1 - sum of squared row frequencies))
  double dprime = 0.0;         // D' of a 2 x 2 table; the largest finite double for any other shape
};

// The measures of disequilibrium of a two-way table of counts (rows x columns). A single non-empty
// row or column leaves d2_normalised not finite; a table of total 0 gives zeros.
PairwiseMeasures pairwise_measures(const FArray<int32_t, 2>& table);

}  // namespace parlix::analysis_support
