// The person residual test of a fitted variance-component model: for each non-proband of a
// pedigree, the trait values predicted from the other members' values, the conditional quadratic
// form of the person's observed values and its p-value, from the swept covariance matrix `omega`
// that the scoring engine's evaluation of the pedigree has just left in its workspace.
#pragma once

#include <cstdint>
#include <vector>

#include "engines/fisher_likelihood.h"
#include "engines/scoring_model.h"
#include "host/core/pedigree_view.h"

namespace parlix::scoring_engine {

// One non-proband with measured values: per trait (index t − 1) whether it is measured, its value,
// the predicted value and the conditional variance; the conditional quadratic form, its degrees of
// freedom (the measured traits) and p-value.
struct PersonResidual {
  int32_t person = 0;
  std::vector<bool> measured;
  std::vector<double> observed;
  std::vector<double> predicted;
  std::vector<double> variance;
  double quadratic_form = 0.0;
  int32_t degrees_of_freedom = 0;
  double p_value = 1.0;
};

// Un-sweeps each non-proband's measured pivots of work.omega (the pedigree's whole block, swept
// by its last evaluation under `model`), reads the conditional distribution of the person's values
// given all other measured values of the pedigree (u = Ω⁻¹r, so predicted = y − the conditional
// residual), and sweeps the pivots back. A value is measured as the evaluation counted it: below
// absent, with a mean, and under SNP-based pedigree association of a person typed at the SNPs.
// p = chisquare_tail(q, d), or under the t model 1 − fdist(d, ν, q/d), ν = par(parameters). work.omega is left as
// it was found.
std::vector<PersonResidual> person_residuals(const ScoringModel& model, const PedigreeView& pedigree,
                                             const FArray<double, 1>& par, FisherWorkspace& work);

// The report of `pedigree`, from its evaluation left in `work`: the introduction when
// `introduction` is set, then each person whose p-value is at or below person_cut_point with the
// observed and predicted values and the conditional standard deviations (times √(ν/(ν − 2)) under
// the t model; " -- " for ν ≤ 2). Output file only.
void residual(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
              FisherWorkspace& work, bool introduction);

}  // namespace parlix::scoring_engine
