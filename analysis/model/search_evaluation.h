// The optimiser's one loop over the pedigrees: every mode evaluates its criterion at the values of
// the caller's parameter vector
// over the pedigrees that are not "SKIPPED", walked by all_pedigrees(), and sums the per-pedigree
// value, score and information.
#pragma once

#include <cstdint>
#include <vector>

#include "engines/fisher_likelihood.h"
#include "engines/scoring_model.h"
#include "host/core/farray.h"
#include "model/optimize.h"

namespace parlix::optimize {

enum class Mode {
  LeastSquares,        // half the copy-weighted residual sum of squares of the least-squares pass
  VarianceComponents,  // the copy-weighted log-likelihood of the scoring engine
};

// A criterion summed over the pedigrees.
struct Evaluation {
  double value = 0.0;
  FArray<double, 1> score;
  FArray<double, 2> information;  // summed only when asked for
  // Variance components: every pedigree gave a finite log-likelihood (none was refused).
  bool valid = true;
  // Variance components: the measured values outside the proband blocks, over the pedigrees.
  int64_t measured = 0;
  // Variance components, per pedigree (index p − 1; 0 for a pedigree "SKIPPED"): the
  // log-likelihood times pedigree_copies, and the residual quadratic form.
  std::vector<double> pedigree_value;
  std::vector<double> quadratic_form;
  std::vector<int32_t> degrees_of_freedom;  // the measured values outside the proband block
};

// Work arrays kept across the evaluations of one search.
struct EvaluationWork {
  scoring_engine::FisherWorkspace fisher;
};

// Evaluates the criterion of `mode` at parameters.par. Under the variance-component mode the
// information is summed when `with_information` (the engine's exact expected information when
// `exact_information`, else the approximation that steers the search), the strain square of the
// model's strain records (when it has them) is brought up to date first, `iteration` goes into
// the engine's near-singular warning, and the score and information are taken along `frame` when
// one is given (scoring_engine::DerivativeFrame). The least-squares mode always sums its
// information and restarts the residual sums of the trait variables.
void evaluate(Mode mode, const scoring_engine::ScoringModel& model, const scoring_engine::ParameterVector& parameters,
              Evaluation& total, EvaluationWork& work, bool with_information = true, int32_t iteration = 0,
              bool exact_information = false, const scoring_engine::DerivativeFrame* frame = nullptr);

// The variance-component mode of search() (variance_search.cpp).
FitResult variance_component_search(const fit_units::Frame& frame, int32_t maximum_iterations,
                                    scoring_engine::ParameterVector& parameters);

}  // namespace parlix::optimize
