// Model 3 of the SNP kinship option: the pairs of relatives whose global SNP kinship (set 1 of
// the kinship table) departs most from their pedigree kinship (set 0), ranked over every pair of
// members of every pedigree (self pairs included) by three statistics: b - a, (b - a)/sqrt(a)
// and (b - a)/a, the last two only where a > 0 (0 otherwise), with a the pedigree and b the SNP
// kinship.
#pragma once

namespace parlix::dense_relatedness_option {

// Writes the three rankings to the summary file, up to maximum_kinship_pairs rows each; a pair
// whose statistic is below 1e-8 in absolute value takes its rank without a row. Releases sets 0
// and 1 of every pedigree afterwards. False after an out-of-memory message.
[[nodiscard]] bool write_snp_deviant_pairs();

}  // namespace parlix::dense_relatedness_option
