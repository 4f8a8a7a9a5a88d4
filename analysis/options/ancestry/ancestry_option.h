// The ancestry option (option 15): admixture proportions of the persons from the allele
// frequencies of the populations of the population factor. Model 2 estimates each person's
// proportions from its own marker genotypes by EM and reports them per pedigree, writing them as
// new quantitative variables when a new pedigree and definition file are named; model 1 does so
// by maximum likelihood over each pedigree, model 3 ranks the markers by information gain, and
// model 4 writes the persons' principal component scores of the most informative markers.
#pragma once

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::ancestry_option {

void estimate_ethnic_admixture(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::ancestry_option
