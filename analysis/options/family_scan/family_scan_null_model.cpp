#include "options/family_scan/family_scan_null_model.h"

#include <string>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/linear_algebra.h"
#include "host/core/messages.h"
#include "model/estimate_polygenic_qtl.h"

namespace parlix::family_scan_option {
namespace {


[[nodiscard]] bool fit(const char* information, estimate_polygenic_qtl_option::PolygenicModel& polygenic) {
  cfg.problem = 0;
  cfg.initial_d2f_type = information;
  int32_t error = 0;
  estimate_polygenic_qtl_option::estimate_polygenic_qtl(1, false, polygenic, error);
  return error == 0;
}

// The number of trait values whose likelihood the fits count (with probands, those outside the
// proband blocks).
int64_t trait_values_counted(const optimize::FitResult& fit) {
  int64_t n = 0;
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) n += fit.degrees_of_freedom[static_cast<std::size_t>(k - 1)];
  return n;
}

// A log-likelihood written "(F24.8)", leading blanks removed.
std::string loglikelihood_text(double loglikelihood) {
  const std::string text = fmt::format("(F24.8)", {loglikelihood});
  return text.substr(text.find_first_not_of(' '));
}

void null_model_failed() {
  msg::write(msg::Route::Standard,
             {" *** ERROR *** PARAMETERS CANNOT BE ESTIMATED UNDER THE NULL MODEL.", msg::terminated});
}

}  // namespace

void begin_null_model(NullModel& null) {
  cfg.snp_pedigree_association = 1;
  null.saved_constraints = cfg.constraints;
  null.saved_mean_parameters = cfg.mean_parameters;
  null.saved_parameters = cfg.parameters;
  if (cfg.maximum_iterations < cfg.maximum_iterations_default) cfg.maximum_iterations = cfg.maximum_iterations_default;
}

bool fit_null_model(NullModel& null) {
  cfg.use_initial_parameters = 0;
  if (!fit("IDENTITY", null.polygenic)) {
    null_model_failed();
    return false;
  }
  null.null_loglikelihood = cfg.final_loglikelihood;
  null.polygenic.initial_par.assign_whole(null.polygenic.fit.estimates);

  msg::write(msg::Route::SummaryOnly, {" ", "        EFFECT ESTIMATES UNDER NULL MODEL WITH NO SNPS INCLUDED"});
  cfg.constraints = null.saved_constraints;
  if (cfg.echo == 0) cfg.echo = -1;
  cfg.print_to_summary = 1;
  const bool fitted = fit("EXPECTED_INFORMATION", null.polygenic);
  if (cfg.echo == -1) cfg.echo = 0;
  cfg.print_to_summary = 0;
  if (!fitted) {
    null_model_failed();
    return false;
  }
  if (cfg.final_loglikelihood > null.null_loglikelihood) {
    null.null_loglikelihood = cfg.final_loglikelihood;
    null.polygenic.initial_par.assign_whole(null.polygenic.fit.estimates);
  }
  cfg.use_initial_parameters = 1;
  msg::write(msg::Route::OutputOnly,
             {msg::cat(" LOG-LIKELIHOOD OF THE NULL MODEL WITH NO SNPS INCLUDED: ",
                       loglikelihood_text(null.null_loglikelihood)),
              msg::cat(" (WITHOUT THE TERM -(N/2) LN(2 PI) OF ITS N = ",
                       msg::int_text(trait_values_counted(null.polygenic.fit)), " TRAIT VALUES)")});
  return true;
}

bool build_free_mean_basis(rng_draws::WichmannHill& stream, NullModel& null) {
  const int32_t m = cfg.mean_parameters;
  const int32_t c = cfg.constraints;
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
