#include "options/family_scan/family_scan_null_model.h"

#include <algorithm>

#include "host/core/constants.h"
#include "host/core/linear_algebra.h"
#include "host/core/messages.h"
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

bool build_free_mean_basis(rng_draws::WichmannHill& stream, NullModel& null) {
  const int32_t m = null.spec.mean_parameters;
  const int32_t c = null.spec.constraints;
  null.free_mean_parameters = m - c;
  null.constraint_null_matrix.deallocate();
  if (c <= 0) return true;
  FArray<double, 2> orthogonal(m, m);
  for (int32_t i = 1; i <= c; ++i)
    for (int32_t k = 1; k <= m; ++k) orthogonal(k, i) = null.polygenic.parameters.constraint(i, k);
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
    for (int32_t k = 1; k <= m; ++k) null.constraint_null_matrix(j, k) = orthogonal(k, c + j);
  return true;
}

}  // namespace parlix::family_scan_option
