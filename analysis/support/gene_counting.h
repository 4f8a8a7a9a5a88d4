// Allele frequencies estimated by gene counting, and the most probable genotype of each
// ambiguous phenotype.
#pragma once

#include <cstdint>
#include <span>

namespace parlix::analysis_support {

// For every model locus and every population whose frequencies are unknown: estimates them by
// allele_counting, with the prior counts `pseudo_alleles` x `prior_count` (created as zeros when
// the locus has none, rows added up to the allele count, a column that sums to 0 or less set to
// 1/A), stores them in the locus's frequency column, records the most frequent allele in
// common_allele, and lists every estimated locus in the output file under one title, each
// followed by the most probable genotypes of its ambiguous phenotypes (resolve_phenotypes).
void fill_in_allele_frequencies();

// Gene counting of locus `locus` in population `population` (expectation-maximisation over the
// persons' genotypes and ambiguous phenotypes, each person weighted by its pedigree's copies; a
// male at an X-linked locus carries one allele). Starts from the locus's frequencies + 1e-4 and
// stops when the summed absolute change falls below 1e-5, after at most 1,000 rounds. The locus
// must have prior counts for every allele. Returns the estimates in frequency (one per allele)
// and the number of rounds.
int32_t allele_counting(std::span<double> frequency, int32_t locus, int32_t population);

// Lists in the output file, for every ambiguous phenotype observed at locus `locus`, the most
// probable genotype and its probability in each population under the current frequencies (a
// diploid table, and at an X-linked locus carried by males a hemizygous one).
void resolve_phenotypes(int32_t locus);

}  // namespace parlix::analysis_support
