/*
 * Sums a criterion over the pedigrees not marked as skipped: value, score and, when wanted, the
 * information matrix. Each pedigree's pass leaves its score and information in shared buffers,
 * which the loop scales by a weight and adds to the totals cleared beforehand. Least-squares mode
 * always gathers information and needs its residual sums started before the loop and finished
 * after it.
 */
#include "host/model/search_evaluation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engines/least_squares_pass.h"
#include "engines/scoring_engine.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/model/genetic_model_routines.h"
#include "host/model/model_setup.h"
#include "host/model/pedigree_view.h"

namespace parlix::optimize {

using scoring_engine::se;

void evaluate(Mode mode, const scoring_engine::ScoringModel& model, Evaluation& total, EvaluationWork& work,
              bool with_information, int32_t iteration) {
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
  if (work.score.size() != n) work.score.allocate(n);
  // Saved because the likelihood branch overwrites this flag for the whole loop; it is put back
  // after the last pedigree.
  const bool information_before = se.exact_differential(2);
  if (least_squares) {
    scoring_engine::start_residual_sums(model);
  } else {
    total.pedigree_value.assign(static_cast<std::size_t>(cfg.pedigrees), 0.0);
    total.quadratic_form.assign(static_cast<std::size_t>(cfg.pedigrees), 0.0);
    se.exact_differential(2) = with_information;
    genetic_model_routines::update_strain_square(cfg);
  }
  for (cfg.pedigree = 1; cfg.pedigree <= cfg.pedigrees; ++cfg.pedigree) {
    if (sd.pedigree_summary(cfg.pedigree).status == "SKIPPED") continue;
    const PedigreeView pedigree = make_pedigree_view(cfg.pedigree);
    double value = 0.0;
    // Stays 1 in least-squares mode; otherwise the pedigree's number of copies replaces it.
    double weight = 1.0;
    const double* score = work.score.data();
    if (least_squares) {
      scoring_engine::linear_least_squares(model, pedigree, value, work.score);
    } else {
      double quad = 0.0;
      scoring_engine::compute_fisher_likelihood(model, pedigree, work.fisher, value, quad, iteration,
                                                genetic_model_routines::new_loglikelihood);
      weight = sd.pedigree_copies(cfg.pedigree);
      score = se.fisher_score.data();
      // The lowest double is finite, so it needs its own test. An invalid pedigree does not stop
      // the loop, and its value still enters the total.
      if (!std::isfinite(value) || value == -std::numeric_limits<double>::max()) total.valid = false;
      total.measured += se.degrees_of_freedom(cfg.pedigree);
      // Stored with its weight, unlike the quadratic form: a value of -10 with 3 copies is kept as
      // -30. Skipped pedigrees keep the 0 assigned above.
      total.pedigree_value[static_cast<std::size_t>(cfg.pedigree - 1)] = weight * value;
      total.quadratic_form[static_cast<std::size_t>(cfg.pedigree - 1)] = quad;
    }
    total.value += weight * value;
    for (int32_t j = 1; j <= n; ++j) total.score(j) += weight * score[j - 1];
    if (information)
      std::transform(total.information.begin(), total.information.end(), se.fisher_information.begin(),
                     total.information.begin(), [weight](double a, double b) { return a + weight * b; });
  }
  if (least_squares)
    scoring_engine::finish_residual_sums(model);
  else
    se.exact_differential(2) = information_before;
}

}  // namespace parlix::optimize
