// The SNP association option (option 24): association of one trait with every SNP of the binary
// SNP data in a sample of unrelated people, by ordinary regression (model 1) or logistic
// regression (model 2).
#pragma once

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::marker_scan_option {

// The run's analyses are the marginal tests alone, which read each SNP's genotypes once, in SNP
// order: the host then streams the SNP data instead of holding them.
bool marginal_tests_only(const Constants& c);

// Checks the option's keywords and the trait, builds the predictors and runs the analyses that
// the flags ask for (marginal tests, lasso selection, one interaction analysis). Sets
// sd.run_status.finished_program when the option did its job, sd.run_status.stop_program on a fatal error.
void snp_association_testing(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::marker_scan_option
