// The Monte Carlo exact tests of equilibrium in one window of model loci. The statistic of a
// configuration is minus the sum, over its distinct window strings, of log(count!) (plus ln 2 per
// heterozygote for one locus): the log of its probability given the margins, up to a constant.
// Sample 1 is the observed configuration; each further sample permutes the one before it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "probability/rng_draws.h"

namespace parlix::hwe_ld_option {

struct PermutationResult {
  double p = 1.0;      // later samples with a statistic at most the observed one + 1e-10, / samples
  double error = 0.0;  // sqrt(p (1 - p) / samples) when 0 < p < 1, else 0
};

// Work arrays for windows of up to `entries` strings of up to `width` codes (2 for one locus),
// sized once per run; the tests allocate nothing per sample.
class EquilibriumWorkspace {
 public:
  EquilibriumWorkspace(int32_t entries, int32_t width);

 private:
  friend PermutationResult locus_permutation_test(std::span<int32_t>, int32_t, int32_t, rng_draws::WichmannHill&,
                                                  EquilibriumWorkspace&);
  friend PermutationResult allele_permutation_test(std::span<int32_t>, int32_t, int32_t, rng_draws::WichmannHill&,
                                                   EquilibriumWorkspace&);
  void sort_rows(std::span<int32_t> rows, int32_t width, std::span<const int32_t> buckets);
  double run_statistic(std::span<const int32_t> rows, int32_t width) const;

  std::vector<int32_t> sorted;      // the rows in sorted order, then the rows themselves
  std::vector<int32_t> order;       // row positions during the counting passes
  std::vector<int32_t> next_order;
  std::vector<int32_t> bucket;      // counts of one counting pass
  std::vector<int32_t> list;        // the pooled alleles of a single-locus window
  std::vector<int32_t> values;      // the distinct codes of one column
  std::vector<double> draws;        // the uniform draws of one sample
  std::vector<int32_t> exchange_target;  // the position each exchange of a single-locus sample swaps with
  std::vector<double> log_factorial;  // log(k!) for k = 0 .. entries
};

// Several loci: rows holds m window strings of `width` codes (m = rows.size() / width), in place.
// Each further sample shuffles the codes of every position but the last among the strings by
// Fisher-Yates (m - 1 draws per position), starting from the strings as the previous sample left
// them sorted.
PermutationResult locus_permutation_test(std::span<int32_t> rows, int32_t width, int32_t samples,
                                         rng_draws::WichmannHill& stream, EquilibriumWorkspace& workspace);

// One locus: pairs holds m genotypes as two allele indices 0 .. alleles - 1, smaller first, in place.
// Each further sample pools the first alleles of the sorted genotypes and then their second
// alleles, shuffles the 2m alleles by Fisher-Yates (2m - 1 draws) and deals allele i and allele
// m + i to genotype i, smaller first.
PermutationResult allele_permutation_test(std::span<int32_t> pairs, int32_t alleles, int32_t samples,
                                          rng_draws::WichmannHill& stream, EquilibriumWorkspace& workspace);

// The values the tests draw for m strings, known before the first draw: samples * (width - 1) *
// (m - 1) for several loci (none below two strings), samples * (2m - 1) for one locus (none
// without a string).
int64_t locus_permutation_draws(int32_t m, int32_t width, int32_t samples);
int64_t allele_permutation_draws(int32_t m, int32_t samples);

}  // namespace parlix::hwe_ld_option
