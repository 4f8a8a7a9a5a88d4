// The messages that stop the trait simulation when the values of a pedigree cannot be drawn or
// written, each naming what in the simulation input file caused it.
#pragma once

#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/pedigree_view.h"
#include "options/trait_simulation/trait_draws.h"

namespace parlix::simulate_traits_option {

// The lines of the error message of `outcome` (fault not None), without the termination line:
// - NotPositiveDefinite: the pedigree whose covariance is not positive definite;
// - MeanNotFinite, CovarianceNotFinite, ValueNotWritable: the trait, person and pedigree of the
//   value, what is wrong with it, and the parameter that caused it. A mean is caused by the
//   largest of its terms: a mean effect times its predictor, or the genotype effect of the
//   person's major-locus genotype. A covariance, and a value drawn around a mean below c.absent,
//   are caused by the covariance class with the largest effect of the trait in its matrix; a value
//   drawn around a mean at or above c.absent by the mean.
std::vector<std::string> draw_fault_lines(const Constants& c, const SimulationModel& model,
                                          const PedigreeView& pedigree, const DrawOutcome& outcome);

}  // namespace parlix::simulate_traits_option
