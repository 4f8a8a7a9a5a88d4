// The least-squares pass: the per-pedigree step of an ordinary least-squares fit of the mean
// parameters, which gives a variance-component fit its starting values. The optimiser's
// least-squares mode runs it over the pedigrees in place of the likelihood, with `parameters`
// equal to mean_parameters.
#pragma once

#include "engines/scoring_model.h"
#include "host/core/farray.h"
#include "host/core/pedigree_view.h"

namespace parlix::scoring_engine {

// Over the non-proband persons of `pedigree` and every trait value below absent whose mean is not
// missing, with residual r = y − μ at the values `par` and c = pedigree_copies(pedigree):
//   ss = ½ Σ c r²,  score(j) = −Σ c r dμ(j),  information = Σ c dμ dμ′
// (score and information (re)sized to the model's parameters). Each used value also adds 1 to
// residual_count and r² (once, whatever c) to scale of its trait's variable.
void linear_least_squares(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
                          double& ss, FArray<double, 1>& score, FArray<double, 2>& information);

// Before the first pedigree of a pass: residual_count and scale of every trait variable set to 0,
// so that each pass sums its own residuals.
void start_residual_sums(const ScoringModel& model);

// After the last pedigree of a pass: scale of every trait variable becomes the residual standard
// deviation sqrt(scale / residual_count), or 1 for a trait without residuals.
void finish_residual_sums(const ScoringModel& model);

}  // namespace parlix::scoring_engine
