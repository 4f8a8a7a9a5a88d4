/*
 * Computes the W_1 p-value by running through every possible haplotype of a window, so the limits
 * on their number bound both time and memory.
 */
#include "options/equilibrium/haplotype_count_test.h"

#include <cmath>
#include <vector>

#include "host/core/structures.h"
#include "probability/prob_dists.h"
#include "support/exact_tests.h"

namespace parlix::hwe_ld_option {

std::optional<double> w1_p_value(std::span<const int32_t> window_loci, int32_t haplotypes, int32_t distinct) {
  int64_t possible = 1;
  for (int32_t locus : window_loci) {
    possible *= sd.locus(locus).alleles;
    // Checked after each factor, so the product stays within 64 bits however many loci follow.
    if (possible > most_haplotypes_summed) return std::nullopt;
  }
  if (possible <= 1) return 1.0;
  // The probability of haplotype h (0-based) and the move to the next one, first locus fastest.
  auto probability = [&](int64_t h) {
    double p = 1.0;
    for (int32_t locus : window_loci) {
      const locus_type& l = sd.locus(locus);
      // h is read as mixed-radix digits: with 2 and 3 alleles, h = 3 gives 3 % 2 = 1, then 1 % 3 =
      // 1, which is allele 2 at both loci.
      p *= l.frequency(static_cast<int64_t>(h % l.alleles) + 1, 1);
      h /= l.alleles;
    }
    return p;
  };
  if (possible <= maximum_haplotypes) {
    std::vector<double> p(static_cast<std::size_t>(possible));
    for (int64_t h = 0; h < possible; ++h) p[static_cast<std::size_t>(h)] = probability(h);
    return analysis_support::balls_in_boxes_distribution(p, 1, static_cast<int32_t>(possible), haplotypes, distinct);
  }
  double expected = 0.0;
  // Adds the chance that haplotype h turns up at least once in the sample.
  for (int64_t h = 0; h < possible; ++h) expected += 1.0 - std::pow(1.0 - probability(h), haplotypes);
  return prob_dists::poisson(expected, distinct);
}

}  // namespace parlix::hwe_ld_option
