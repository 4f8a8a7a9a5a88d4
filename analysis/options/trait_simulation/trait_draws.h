// The simulated trait values of one pedigree: each person's means from the mean model at the
// simulation's mean effects plus the genotype effects of the person's major-locus genotype, and
// the values drawn jointly normal around them with the covariance of every pair of values from
// assemble_covariance.
//
// Draw order: one standard normal deviate per simulated value, persons in pedigree order (the
// pedigree's persons, secondary MZ co-twins last) and within a person traits in trait order; the
// values are the means plus L z, L the Cholesky factor of the pedigree's covariance. A value whose
// mean cannot be formed (a predictor missing) stays missing and draws nothing.
#pragma once

#include <cstdint>

#include "engines/scoring_model.h"
#include "host/core/constants.h"
#include "host/core/farray.h"
#include "host/core/pedigree_view.h"
#include "options/trait_simulation/cov_build_option.h"
#include "probability/rng_draws.h"

namespace parlix::simulate_traits_option {

// The model the values are drawn from, owned by the option.
struct SimulationModel {
  scoring_engine::ScoringModel mean_model;     // the traits' predictors
  cov_build_option::SimulationCovariance covariance;  // par (the mean effects) and the class covariances
  FArray<double, 3> genotype_effect;           // (trait, allele 1, allele 2)
  int32_t major_locus = 0;                     // 0: no genotype effects
};

// The genotype effect of person i on trait t: genotype_effect(t, a1, a2) of the person's
// major-locus genotype with a1 <= a2, 0 without a major locus or genotype.
double genotype_effect_of(const SimulationModel& model, int32_t i, int32_t t);

// Why the values of a pedigree were not drawn or cannot be written, at the first value concerned
// in draw order.
struct DrawOutcome {
  enum class Fault {
    None,
    NotPositiveDefinite,  // the pedigree's covariance cannot be factored
    MeanNotFinite,        // the mean of the value is infinite or not a number
    CovarianceNotFinite,  // a covariance of the value with a value drawn before it or itself
    ValueNotWritable,     // the value drawn is not finite, or at or above c.absent, which the
                          // pedigree reader refuses
  };
  Fault fault = Fault::None;
  int32_t person = 0;
  int32_t trait = 0;
  double mean = 0.0;
  double value = 0.0;
};

// Draws the traits of `pedigree` into values(t, i - first_person + 1), c.absent where missing.
// The means and the covariance are checked before the draw, which then draws nothing when one is
// not finite or the covariance is not positive definite; the values drawn are checked after it.
[[nodiscard]] DrawOutcome draw_pedigree_traits(const Constants& c, const SimulationModel& model,
                                               const PedigreeView& pedigree, rng_draws::WichmannHill& stream,
                                               FArray<double, 2>& values);

}  // namespace parlix::simulate_traits_option
