// Model 2 of the SNP kinship option: local kinships along the genome. For every pair of typed
// members of a pedigree and every chromosome, the windowed estimate of 4 x kinship at each SNP
// (over SNPs l - F .. l + F, F = FLANKING_SNPS, clipped to the chromosome) gives each SNP the loss
// (e - w)^2 of the states w = 0, 1, 2, 4 (kinship 0, 1/4, 1/2, 1); between two SNPs no more than
// 1,000,000 base pairs apart at which the pair are opposite homozygotes only state 0 is allowed;
// penalised dynamic programming (a change of state costs (w_a - w_b)^2 x TUNING_CONSTANT(2)) picks
// a state per SNP. The states at the focal SNPs F + 1, F + 1 + N, ... (N = SNP_SAMPLING_INCREMENT)
// fill sets 1, 2, ... of the kinship table; a self pair is at least 1/2, and a pair with an
// untyped member holds its pedigree kinship in every set.
#pragma once

#include <cstdint>

namespace parlix::dense_relatedness_option {

// Fills sets 1..sets of every pedigree; unless fisher_option is 1 writes the summary tables (one
// per reported focal SNP and pedigree) and releases every set. False after an out-of-memory
// message.
[[nodiscard]] bool local_snp_kinships(int32_t sets);

// The output file's note and the table of focal SNP numbers, names, chromosomes and positions.
void write_focal_snp_table();

}  // namespace parlix::dense_relatedness_option
