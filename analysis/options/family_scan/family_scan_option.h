// The pedigree-based GWAS (option 29): quantitative traits of pedigrees tested against every SNP,
// or every SNP set, by score tests under a polygenic null model fitted once without SNPs.
#pragma once

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::family_scan_option {

// Checks the model and the SNP input, weights the SNPs of a SNP-set test, fits the null model and
// builds the basis of the free mean parameters, then runs the score tests of the model. Sets
// sd.run_status.finished_program when the option did its job; a failure writes its message and returns.
void snp_ped_gwas(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::family_scan_option
