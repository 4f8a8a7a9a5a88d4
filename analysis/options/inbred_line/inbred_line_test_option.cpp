#include "options/inbred_line/inbred_line_test_option.h"

#include <Eigen/Core>
#include <cmath>
#include <cstdint>

#include "engines/estimability.h"
#include "engines/fisher_likelihood.h"
#include "engines/parameter_labels.h"
#include "engines/scoring_model.h"
#include "host/core/constants.h"
#include "host/core/farray.h"
#include "host/core/linear_algebra.h"
#include "host/core/messages.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "model/fit_units.h"
#include "model/genetic_model_routines.h"
#include "model/estimable_covariance.h"
#include "model/free_directions.h"
#include "model/model_setup.h"
#include "model/optimize.h"

namespace parlix::inbred_line_test_option {
namespace {

using estimate_polygenic_qtl_option::PolygenicModel;

// par := the null estimates of initial_par with the tested effects (free + 1 .. mean) at 0;
// false when initial_par holds fewer than free + covariance values.
bool null_values(const FArray<double, 1>& initial_par, int32_t free, int32_t mean, int32_t covariance,
                 FArray<double, 1>& par) {
  if (!initial_par.allocated() || initial_par.size() < free + covariance) return false;
  par.fill(0.0);
  for (int32_t j = 1; j <= free; ++j) par(j) = initial_par(j);
  for (int32_t j = 1; j <= covariance; ++j) par(mean + j) = initial_par(free + j);
  return true;
}

// The copy-weighted score and exact expected information of every pedigree at `parameters`.
// The exact information (every element of each pedigree's inverse covariance) is the variance of
// the score between related persons too, where the optimiser's diagonal approximation is not.
void sum_score_and_information(const scoring_engine::ScoringModel& scoring,
                               const scoring_engine::ParameterVector& parameters, FArray<double, 1>& score,
                               FArray<double, 2>& information) {
  const int32_t n = scoring.parameters;
  scoring_engine::FisherWorkspace work;
  for (const PedigreeView pedigree : all_pedigrees()) {
    const scoring_engine::PedigreeFit fit =
        scoring_engine::compute_fisher_likelihood(scoring, pedigree, parameters, work,
                                                  {.information = true, .exact_information = true});
    const double copies = sd.pedigree_copies(pedigree.pedigree);
    for (int32_t i = 1; i <= n; ++i) {
      score(i) += copies * fit.score(i);
      for (int32_t j = 1; j <= n; ++j) information(i, j) += copies * fit.information(i, j);
    }
  }
  scoring_engine::write_singular_blocks(work.singular, scoring.echo);
}

// The basis of the table: the constraint rows first, then random columns from the stream, made
// orthonormal; false when gram_schmidt refuses them.
[[nodiscard]] bool basis(rng_draws::WichmannHill& stream, const FArray<double, 2>& constraint,
                         FArray<double, 2>& orthogonal) {
  const auto n = static_cast<int32_t>(constraint.size(2));
  const auto k = static_cast<int32_t>(constraint.size(1));
  for (int32_t j = 1; j <= k; ++j)
    for (int32_t i = 1; i <= n; ++i) orthogonal(i, j) = constraint(j, i);
  if (n > k) {
    const FArray<double, 2> random = rng_draws::uniform_random_matrix(stream, FArray<double, 2>(n, n - k));
    for (int32_t j = 1; j <= n - k; ++j)
      for (int32_t i = 1; i <= n; ++i) orthogonal(i, k + j) = random(i, j);
  }
  int32_t error = 0;
  linear_algebra::gram_schmidt(orthogonal, error);
  return error == 0;
}

// A parameter pivot at or below this share of its unswept value counts as singular. The directions
// the data leave undetermined are held by rows of their own, so the pivots of the others stay far
// above it, however weakly the data determine them: two traits that all but copy each other leave
// pivots of a few 1e-9 of their value, and their test is still exact to many digits.
constexpr double singular_pivot = 1e-12;

// Sweeps the parameter pivots, then the constraint pivots; false at the first pivot that fails.
[[nodiscard]] bool sweep_pivots(FArray<double, 2>& table, int32_t n, int32_t constraints) {
  FArray<double, 1> diag(table.size(1));
  for (int32_t k = 1; k <= table.size(1); ++k) diag(k) = table(k, k);
  for (int32_t k = 1; k <= n; ++k) {
    if (diag(k) <= 0.0 || table(k, k) <= singular_pivot * diag(k)) return false;
    linear_algebra::sweep(table, k, false);
  }
  for (int32_t k = n + 1; k <= n + constraints; ++k) {
    if (table(k, k) >= 0.0) return false;
    linear_algebra::sweep(table, k, false);
  }
  return true;
}

// The rows of the table's border, in the coordinates in which every parameter has unit expected
// information (the parameter times `scale`, the square root of its information): the first k
// constraint rows, each of unit length there, then one row per direction the information leaves
// undetermined (that direction itself).
FArray<double, 2> border_rows(const FArray<double, 2>& constraint, int32_t k, const FArray<double, 1>& scale,
                              const scoring_engine::Estimability& estimability) {
  const auto n = static_cast<int32_t>(constraint.size(2));
  const int32_t flats = estimability.regular() ? 0 : static_cast<int32_t>(estimability.flat.size(2));
  FArray<double, 2> rows(k + flats, n);
  for (int32_t r = 1; r <= k; ++r) {
    double length = 0.0;
    for (int32_t j = 1; j <= n; ++j) {
      rows(r, j) = constraint(r, j) / scale(j);
      length += rows(r, j) * rows(r, j);
    }
    if (length > 0.0)
      for (int32_t j = 1; j <= n; ++j) rows(r, j) /= std::sqrt(length);
  }
  for (int32_t f = 1; f <= flats; ++f)
    for (int32_t j = 1; j <= n; ++j) rows(k + f, j) = estimability.flat(j, f);
  return rows;
}

// The statistic, or why there is none.
StrainScoreTest score_statistic(rng_draws::WichmannHill& stream, const fit_spec::FitSpec& spec, PolygenicModel& model,
                                int32_t n_tested) {
  const StrainScoreTest failed{.error = 1, .statistic = 0.0, .inseparable = {}};
  const int32_t mean = spec.mean_parameters;
  const int32_t covariance = genetic_model_routines::covariance_parameters(spec);
  const int32_t n = covariance + mean;
  const int32_t free = mean - n_tested * cfg.quantitative_traits;
  optimize::clean_up_search(model.parameters);
  // initial() allocates and names the parameter vector's arrays, and fills the bounds and
  // constraint rows.
  const scoring_engine::ModelTerms terms =
      genetic_model_routines::initial(spec, model.parameters, model.initial_par, model.strain_records());
  if (sd.run_status.stop_program != 0 || terms.parameters != n) return failed;
  if (!null_values(model.initial_par, free, mean, covariance, model.parameters.par)) return failed;

  // The test is taken in the null fit's frame (fit_units.h): the statistic of all the strain
  // effects together is the same in any frame, and the frame's numbers keep their digits.
  FArray<double, 1> score(n);
  FArray<double, 2> information(n, n);
  const fit_units::Frame frame(scoring_engine::make_scoring_model(cfg, terms, model.strain_records()));
  const scoring_engine::ScoringModel& scoring = frame.model();
  const scoring_engine::ParameterVector framed = frame.into(model.parameters);
  sum_score_and_information(scoring, framed, score, information);

  // The directions the data leave undetermined at the null estimates.
  const int32_t k = spec.constraints;
  Eigen::MatrixXd expected(n, n);
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= n; ++i) expected(i - 1, j - 1) = information(i, j);
  Eigen::MatrixXd free_basis;
  if (!optimize::free_directions(framed.constraint, k, n, free_basis)) return failed;
  const scoring_engine::Estimability estimability =
      optimize::estimable_covariance(free_basis, expected, nullptr).estimability;
  StrainScoreTest test;
  for (int32_t j = free + 1; j <= mean; ++j)
    if (!estimability.estimable(j)) test.inseparable.push_back(scoring_engine::parameter_description(scoring, j));
  if (!test.inseparable.empty()) {
    test.error = 2;
    return test;
  }

  // The table in the coordinates of unit information, where its pivots and their tolerance compare
  // numbers of one kind whatever the traits' units (a mean's information is 1/variance, a
  // variance's 1/variance², a constraint row's entries 1): the statistic is the same in any.
  FArray<double, 1> scale(n);
  for (int32_t j = 1; j <= n; ++j) scale(j) = information(j, j) > 0.0 ? std::sqrt(information(j, j)) : 1.0;
  for (int32_t j = 1; j <= n; ++j) {
    score(j) /= scale(j);
    for (int32_t i = 1; i <= n; ++i) information(i, j) /= scale(i) * scale(j);
  }
  const FArray<double, 2> rows = border_rows(framed.constraint, k, scale, estimability);
  const auto bordered = static_cast<int32_t>(rows.size(1));
  FArray<double, 2> ctc(n, n);
  for (int32_t r = 1; r <= bordered; ++r)
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= n; ++j) ctc(i, j) += rows(r, i) * rows(r, j);
  const int32_t size = n + bordered + 1;
  FArray<double, 2> table(size, size);
  FArray<double, 2> orthogonal(n, n);
  if (!basis(stream, rows, orthogonal)) return failed;
  // The score of the tested effects alone: the statistic is then the efficient score statistic
  // s′(I_ss − I_sn I_nn⁻¹ I_ns)⁻¹s even where the null fit left some score of the other parameters
  // (an estimate held at its bound).
  FArray<double, 1> neg_score(n);
  for (int32_t i = free + 1; i <= mean; ++i) neg_score(i) = -score(i);
  optimize::set_table(ctc, neg_score, information, orthogonal, table);
  if (!sweep_pivots(table, n, bordered)) return failed;
  test.statistic = -table(size, size);
  return test;
}

}  // namespace

StrainScoreTest strain_score_test(rng_draws::WichmannHill& stream, const fit_spec::FitSpec& spec,
                                  PolygenicModel& model, int32_t n_tested) {
  StrainScoreTest test = score_statistic(stream, spec, model, n_tested);
  if (test.error == 1)
    msg::write(msg::Route::ScreenIfVerbose, {"  *** ERROR *** PROBLEM IN CALCULATING THE SCORE TEST."});
  return test;
}

}  // namespace parlix::inbred_line_test_option
