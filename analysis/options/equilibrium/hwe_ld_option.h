// The equilibrium option (option 9), for samples of unrelated persons: Hardy-Weinberg equilibrium
// at single model loci and linkage (or genetic) equilibrium among the loci of windows of model
// loci, by Monte Carlo versions of Fisher's exact test; for phase-known haplotypes also the W_1
// test (model 1) or the adjusted chi-square and D' of each pair of loci (model 2).
#pragma once

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::hwe_ld_option {

// Model 1 slides windows of NUMBER_OF_MARKERS_INCLUDED consecutive model loci (a width below 1 or
// above model_loci becomes model_loci, in cfg itself); model 2 takes every pair of model loci
// (width 2, also in cfg). Writes one table to the summary file and sets sd.run_status.finished_program. On
// an error it writes the message and returns, leaving stop_program and finished_program as they
// were.
void genetic_equilibrium(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::hwe_ld_option
