// The kernel feature columns of one SNP set: per person a short block of columns per member SNP,
// such that the inner product of two persons' rows is the weighted genotype-similarity kernel of
// the set (the sum over its SNPs of the SNP's weight times the kernel value of the two genotypes).
#pragma once

#include <Eigen/Dense>
#include <cstdint>

namespace parlix::group_dosage_option {

// Columns per member SNP: 3 under kernel 1, 2 under kernels 2 to 4.
int32_t kernel_columns(int32_t ibs_kernel);

// Sets every element of `genotype_matrix` (row i - 1 for person i, at least kernel_columns x size
// columns): the members of sd.snp_group(group), in chain order, take column blocks 1, 2, ...; a
// member's block holds the kernel row of each person's genotype class (allele-1 homozygote,
// heterozygote, allele-2 homozygote) times sqrt(weight). Binary data: persons not typed at the SNPs
// keep zero rows, and a missing genotype takes the heterozygote's row. Text data (the member index
// is the locus index): every person has a row, a missing genotype the heterozygote's. The
// exclusion flag of a SNP is not consulted. Later columns stay 0.
void fetch_real_snpset_genotypes(int32_t group, Eigen::MatrixXd& genotype_matrix);

}  // namespace parlix::group_dosage_option
