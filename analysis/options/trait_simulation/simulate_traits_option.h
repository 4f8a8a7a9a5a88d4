// Trait simulation (option 28): quantitative traits simulated in the pedigrees of the study from
// the model of the trait-simulation parameter file (SIMULATION_FILE), written as a new pedigree
// file. docs/trait-simulation-file.md describes the model, the draw order and the files.
//
// For each pedigree in order: the major locus (MAJOR_LOCUS_NAME, a locus of the definition file)
// is dropped from the founders by the host's gene dropping, every person receiving a genotype;
// each person's mean of each trait is the mean model of the trait's predictors at the file's mean
// effects plus the genotype effect of the person's genotype; the trait values of the pedigree are
// drawn jointly normal with the covariance of every pair from the file's covariance effects (see
// trait_draws.h for the draw order). The new pedigree file holds the simulated values and
// genotypes in place of the originals.
#pragma once

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::simulate_traits_option {

// Runs the simulation on the run's shared random stream and writes the new pedigree file; the
// host's step after it writes the new definition and SNP files of binary SNP data and closes the
// files. A fault (the parameter file, a model that cannot be set up, a covariance that is not
// positive definite) writes its message and stops the run.
void simulate_traits(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::simulate_traits_option
