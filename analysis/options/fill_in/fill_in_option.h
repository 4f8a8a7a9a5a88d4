// The genotype and haplotype imputation option (option 23) on the binary SNP data in memory.
// Genotype mode (model at most 1) fills in every missing genotype of the persons typed at SNPs
// with an unphased genotype; haplotype mode (model 2 or more, but not 3) phases every genotype
// and fills in the missing ones phased; model 3 changes nothing. A window of 2 FLANKING_SNPS + 1
// SNPs slides along the SNP list (SNPs out of map order get a warning on the terminal, naming the
// first two): at each step the window's haplotype frequencies are estimated
// from all persons and the persons who need it receive a genotype at the window's centre; where
// the pedigrees hold nuclear families each SNP is first resolved alone by genotype elimination.
// Model 0 keeps the result in memory; the other models write the new SNP definition, data and
// phase files.
#pragma once

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::fill_in_option {

void genotype_haplotype_imputation(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::fill_in_option
