// The SNP kinship option: kinship coefficients of the pairs of persons of each pedigree estimated
// from the binary SNP genotypes, beside the kinships that the pedigree structure implies.
//
// Models: 1 the global SNP kinship of every pair with each pedigree's average inbreeding; 2 local
// kinships at focal SNPs; 3 the pairs deviating most from their pedigree kinship; 4 clusters of
// relatives written as new pedigrees. With cfg.fisher_option set (models 1 and 2 only) another
// analysis runs it to obtain the kinships: nothing is written and sd.kinship_coefficient stays
// allocated and filled for the caller.
#pragma once

#include <cstdint>

#include "input/snp_replay.h"

namespace parlix::dense_relatedness_option {

// The checks (model, window, sub-option, chromosome types), the cut point, the kinship table with
// the pedigree kinships in set 0, the genotype preparation and the model's analysis. Sets
// sd.run_status.finished_program when done (not under fisher_option), sd.run_status.stop_program on an error. After a
// streamed SNP read the global sums read the columns again as `snps` makes them.
void snp_kinship_coefficients(const data_readers::SnpReplay& snps);

// Makes sd.kinship_coefficient of shape (1..pedigrees, 0..sets), every vector n(n + 1)/2 long
// for a pedigree of n members. A table of that shape is kept as it is; any other (other sets,
// other pedigrees or pedigree sizes, missing vectors) is replaced by a fresh one of zeros. False,
// after the out-of-memory message, when it cannot be allocated.
[[nodiscard]] bool prepare_kinship_table(int32_t sets);

}  // namespace parlix::dense_relatedness_option
