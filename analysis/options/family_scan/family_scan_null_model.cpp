#include "options/family_scan/family_scan_null_model.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/core/constants.h"
#include "host/core/linear_algebra.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "model/estimate_polygenic_qtl.h"
#include "model/optimize.h"
#include "support/two_start_fit.h"

namespace parlix::family_scan_option {
namespace {

void null_model_failed() {
  msg::write(msg::Route::Standard,
             {" *** ERROR *** PARAMETERS CANNOT BE ESTIMATED UNDER THE NULL MODEL.", msg::terminated});
}

}  // namespace

void begin_null_model(NullModel& null) {
  null.spec = fit_spec::configured(cfg);
  null.spec.snp_pedigree_association = true;
  null.spec.maximum_iterations = std::max(cfg.maximum_iterations, cfg.maximum_iterations_default);
}

bool fit_null_model(NullModel& null) {
  const optimize::FitResult fit = analysis_support::fit_from_two_starts(
      null.spec, null.polygenic, "        EFFECT ESTIMATES UNDER NULL MODEL WITH NO SNPS INCLUDED");
  if (fit.status != 0) {
    // A model that could not be set up has said why.
    if (fit.status != optimize::fit_not_set_up) null_model_failed();
    return false;
  }
  // The score tests hold at the maximum of the null model only.
  if (!fit.converged) {
    msg::write(msg::Route::Standard,
               {msg::cat(msg::error_head, "THE NULL MODEL DID NOT REACH A MAXIMUM OF ITS LIKELIHOOD,"),
                " SO NO SNP CAN BE TESTED AGAINST IT.", msg::terminated});
    return false;
  }
  null.null_loglikelihood = fit.loglikelihood;
  null.spec.start = fit_spec::FitStart::given;
  null.spec.problem = 2;
  analysis_support::write_fit_loglikelihood(" LOG-LIKELIHOOD OF THE NULL MODEL WITH NO SNPS INCLUDED: ",
                                            null.null_loglikelihood, fit);
  return true;
}

namespace {

// The spread of every trait: the standard deviation of its values in the persons typed at the
// SNPs (1 for a trait without two distinct values there).
std::vector<double> trait_spreads(const scoring_engine::ScoringModel& model) {
  std::vector<double> spread(static_cast<std::size_t>(model.traits), 1.0);
  for (int32_t t = 1; t <= model.traits; ++t) {
    const int32_t variable = sd.quantitative_trait(t).variable;
    double count = 0.0;
    double mean = 0.0;
    double squares = 0.0;
    for (int32_t i = 1; i <= cfg.people; ++i) {
      const double y = sd.person(i).variable_value(variable);
      if (y >= model.absent || sd.person(i).typed_at_snps != 1) continue;
      count += 1.0;
      const double step = y - mean;
      mean += step / count;
      squares += step * (y - mean);
    }
    const double sd_t = count > 1.0 ? std::sqrt(squares / (count - 1.0)) : 0.0;
    if (sd_t > 0.0 && std::isfinite(sd_t)) spread[static_cast<std::size_t>(t - 1)] = sd_t;
  }
  return spread;
}

}  // namespace

bool build_free_mean_basis(rng_draws::WichmannHill& stream, const scoring_engine::ScoringModel& model,
                           const FArray<double, 2>& constraint, NullModel& null) {
  const int32_t m = null.spec.mean_parameters;
  const int32_t c = null.spec.constraints;
  null.free_mean_parameters = m - c;
  null.constraint_null_matrix.deallocate();
  if (c <= 0) return true;
  // The basis is formed with each mean parameter of a trait in units of its null standard error
  // over the trait's spread (1 where it has none), as the score test measures the traits in their
  // spreads: a covariate in large or small units, or a trait far from the others' units, then
  // enters the free directions at the size of the others, and the information over them is
  // inverted in numbers of one size. Its columns are the free directions in the parameters' own
  // units.
  const FArray<double, 1>& errors = null.polygenic.fit.standard_errors;
  std::vector<double> unit(static_cast<std::size_t>(m), 1.0);
  const std::vector<double> spread = model.data_frame.empty() ? trait_spreads(model) : std::vector<double>{};
  for (int32_t t = 1; t <= model.traits && model.data_frame.empty(); ++t)
    for (const scoring_engine::MeanTerm& term : model.mean_terms[static_cast<std::size_t>(t - 1)]) {
      const int32_t k = term.parameter;
      if (k < 1 || k > m || k > errors.size()) continue;
      const double size = errors(k) / spread[static_cast<std::size_t>(t - 1)];
      if (size > 0.0 && std::isfinite(size)) unit[static_cast<std::size_t>(k - 1)] = size;
    }
  FArray<double, 2> orthogonal(m, m);
  for (int32_t i = 1; i <= c; ++i)
    for (int32_t k = 1; k <= m; ++k)
      orthogonal(k, i) = constraint(i, k) * unit[static_cast<std::size_t>(k - 1)];
  const FArray<double, 2> draws = rng_draws::uniform_random_matrix(stream, FArray<double, 2>(m, m - c));
  for (int32_t j = 1; j <= m - c; ++j)
    for (int32_t k = 1; k <= m; ++k) orthogonal(k, c + j) = draws(k, j);
  int32_t error = 0;
  linear_algebra::gram_schmidt(orthogonal, error);
  if (error != 0) {
    msg::write(msg::Route::Standard,
               {" *** ERROR *** PROBLEM IN REPARAMETERIZING FOR THE SCORE TEST.", msg::terminated});
    return false;
  }
  null.constraint_null_matrix.allocate(m - c, m);
  for (int32_t j = 1; j <= m - c; ++j)
    for (int32_t k = 1; k <= m; ++k)
      null.constraint_null_matrix(j, k) = orthogonal(k, c + j) * unit[static_cast<std::size_t>(k - 1)];
  return true;
}

}  // namespace parlix::family_scan_option
