// The trait-simulation parameter file (SIMULATION_FILE, unit 16): the effect values from which the
// trait simulation draws quantitative traits. docs/trait-simulation-file.md describes the format.
//
// The file holds, in this order, one line a record, no line skipped:
//   the mean-effect count n (required, positive), then n lines  trait, predictor, value;
//   the genotype-effect count g, then g lines  trait, allele 1, allele 2, value;
//   unless MODEL = 1, the covariance-effect count m, then m lines  component, trait 1, trait 2,
//   value  or, for an inbred-strain component,  component, trait 1, strain 1, trait 2, strain 2,
//   value.
// A line is cut at its comment and split list-directed into fixed fields: counts and allele
// numbers 4 characters (a longer item keeps its first 4), names and values 64; blanks inside a
// field are removed. An end of the file where the genotype or covariance count is due ends the
// reading without error. A blank count stands for 0, a blank value or the missing-value text
// for the value 0.
#pragma once

#include <cstdint>

#include "host/core/constants.h"
#include "host/core/farray.h"
#include "options/trait_simulation/cov_build_option.h"

namespace parlix::trait_sim_setup_option {

// Reads c.simulation_file, opened on unit 16 through a scratch copy and left open there after
// the last line read. Names are matched with the host's flexible match, the typed name first:
// - mean-effect and genotype-effect traits: the first trait t (1..quantitative_traits) whose
//   variable's name matches; covariance traits: the last such trait;
// - predictors of trait t, the first that matches: its name, or the short name of its source
//   variable when the name is blank; a "STRAIN" predictor at position p (with a population
//   factor) matches strain name s of the population factor at p + s − 1, as long as that
//   position still holds one of the run of "STRAIN" predictors starting at p;
// - components: the first class of covariance_component; strains: the last category s
//   (1..populations) of the population factor.
// Targets: a mean effect par(quantitative_trait(t).parameter(p)); a genotype effect
// genotype_effect(t, a1, a2), the ordered pair as written (every entry is zeroed first); a
// covariance effect both triangles of simulation_covariance(j).matrix, at (t1, t2) or, for the
// class named "INBRED-STRAIN", at ((t1 − 1)·populations + s1, (t2 − 1)·populations + s2). A later
// line naming the same target overwrites it; nothing else is written.
//
// The caller allocates par, genotype_effect (quantitative_traits, max(alleles, 1),
// max(alleles, 1)) and every class matrix. Returns 0, or 1 after writing the message of the
// first fault; what was stored before the faulty line stays stored.
[[nodiscard]] int32_t read_simulation_parameters(
    const Constants& c, int32_t alleles, FArray<double, 3>& genotype_effect, FArray<double, 1>& par,
    FArray<cov_build_option::covariance_block_type, 1>& simulation_covariance);

}  // namespace parlix::trait_sim_setup_option
