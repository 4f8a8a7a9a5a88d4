// The permutation test of association between a quantitative trait and the expected allele counts
// of the persons at one locus, with no distribution assumed for the trait.
//
// The model: trait = mean of the person's permutation group + sum over alleles of effect x the
// person's expected count, the effects summing to 0. The groups are the categories of the group
// factor; the trait values are shuffled within the groups, and the test counts the shuffles that
// fit better than the observed data.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/core/structures.h"
#include "probability/rng_draws.h"

namespace parlix::analysis_support {

struct PermutationTest {
  // 1 when the permutation groups are undefined (the first test of a scan without a group
  // factor) or there are no permutations to run: the caller ends its scan.
  int32_t skip = 0;
  // The share of permuted fits better than the observed one by at least 1e-10; empty when the
  // locus was not tested.
  std::optional<double> pvalue;
  // Blank when the locus was not tested.
  locus_report_record summary;
  // The fit of the observed data: residual sum of squares, allele effects (one per allele) and
  // group means (one per group category present, ascending).
  double observed_rss = 0.0;
  std::vector<double> allele_effect;
  std::vector<double> group_mean;
};

// Tests locus `locus_number` (its alleles, the rows of sd.expected_alleles) against the first
// analysed trait, over every analysed person with a group category and a trait value, once per
// copy of its pedigree (MZ co-twins join through their primary, which must have a category). The
// trait values are shuffled `samples` times within the groups, from `stream`; the alternating
// fit of group means and allele effects stops when the residual sum of squares changes by 1e-4 or
// less (after at most 1,000 passes, with a warning). Writes the observed estimates to the output
// file and one result line to the summary file; with binary SNP files the line names SNP
// `locus_number`.
PermutationTest nonparametric_association(rng_draws::WichmannHill& stream, int32_t locus_number, int32_t test,
                                          int32_t samples);

}  // namespace parlix::analysis_support
