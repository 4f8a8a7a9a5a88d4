/*
 * Sums an optimiser's criterion, with its score and information, over the pedigrees not marked
 * SKIPPED. The totals are reset first, then the loop calls one engine per pedigree: the
 * least-squares pass, or the Fisher likelihood, whose results are multiplied by the pedigree's
 * copy count. Both engines feed the same accumulation at the end of the loop body. The residual
 * sums of the least-squares pass are opened before the loop and closed after it, so that order
 * must be kept.
 */
#include "model/search_evaluation.h"

#include <algorithm>
#include <cmath>

#include "engines/least_squares_pass.h"
#include "host/core/constants.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "model/genetic_model_routines.h"
#include "model/model_setup.h"

namespace parlix::optimize {

void evaluate(Mode mode, const scoring_engine::ScoringModel& model, const scoring_engine::ParameterVector& parameters,
              Evaluation& total, EvaluationWork& work, bool with_information, int32_t iteration,
              bool exact_information, const scoring_engine::DerivativeFrame* frame) {
  const int32_t n = model.parameters;
  const bool least_squares = mode == Mode::LeastSquares;
  const bool information = least_squares || with_information;
  total.value = 0.0;
  total.valid = true;
  total.measured = 0;
  total.score.allocate(n);
  if (information)
    total.information.allocate(n, n);
  else
    total.information.deallocate();
  if (least_squares) {
    scoring_engine::start_residual_sums(model);
  } else {
    total.pedigree_value.assign(static_cast<std::size_t>(cfg.pedigrees), 0.0);
    total.quadratic_form.assign(static_cast<std::size_t>(cfg.pedigrees), 0.0);
    total.degrees_of_freedom.assign(static_cast<std::size_t>(cfg.pedigrees), 0);
    // The strain square depends on the parameter values, so it is renewed here once, before a
    // pedigree's likelihood is computed from the model.
    if (model.strain != nullptr) genetic_model_routines::update_strain_square(model, parameters.par, *model.strain);
  }
  // The pedigree's score and information (the least-squares pass fills them as well).
  scoring_engine::PedigreeFit fit;
  for (const PedigreeView pedigree : all_pedigrees()) {
    if (sd.pedigree_summary(pedigree.pedigree).status == "SKIPPED") continue;
    double value = 0.0;
    double weight = 1.0;
    if (least_squares) {
      scoring_engine::linear_least_squares(model, pedigree, parameters.par, value, fit.score, fit.information);
    } else {
      fit = scoring_engine::compute_fisher_likelihood(model, pedigree, parameters, work.fisher,
                                                      {.information = with_information,
                                                       .exact_information = exact_information,
                                                       .iteration = iteration,
                                                       .frame = frame});
      value = fit.loglikelihood;
      weight = sd.pedigree_copies(pedigree.pedigree);
      // A refused pedigree does not stop the loop, and its value still enters the sums. The totals
      // may then be NaN or infinite, so callers must test valid before using them.
      if (!std::isfinite(value) || fit.refused) total.valid = false;
      const std::size_t p = static_cast<std::size_t>(pedigree.pedigree - 1);
      total.measured += fit.degrees_of_freedom;
      total.pedigree_value[p] = weight * value;
      // Unlike pedigree_value, the quadratic form and the degrees of freedom stay unweighted: with
      // 3 copies and a log-likelihood of -10, pedigree_value holds -30 while measured grows by one
      // copy's count.
      total.quadratic_form[p] = fit.quadratic_form;
      total.degrees_of_freedom[p] = fit.degrees_of_freedom;
    }
    total.value += weight * value;
    for (int32_t j = 1; j <= n; ++j) total.score(j) += weight * fit.score(j);
    if (information)
      std::transform(total.information.begin(), total.information.end(), fit.information.begin(),
                     total.information.begin(), [weight](double a, double b) { return a + weight * b; });
  }
  if (least_squares) scoring_engine::finish_residual_sums(model);
}

}  // namespace parlix::optimize
