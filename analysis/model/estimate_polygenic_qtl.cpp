#include "model/estimate_polygenic_qtl.h"

#include <cmath>

#include "engines/estimate_summary.h"
#include "engines/fisher_likelihood.h"
#include "engines/pedigree_outlier_test.h"
#include "engines/person_residual_test.h"
#include "engines/scoring_engine.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "input/coefficient_file.h"
#include "model/genetic_model_routines.h"
#include "model/model_setup.h"
#include "model/optimize.h"

namespace parlix::estimate_polygenic_qtl_option {
namespace {

using scoring_engine::se;

bool finite_start() {
  for (int32_t j = 1; j <= cfg.parameters; ++j)
    if (!std::isfinite(se.par(j))) return false;
  return true;
}

// The fit where the reports and the callers read it: the estimates in se.par and se.saved_par,
// final_loglikelihood (and t_par under the t model), per pedigree not "SKIPPED" its copy-weighted
// log-likelihood in its summary (and as its first log-likelihood when retain_first_likelihoods = 1
// and problem = 1), its quadratic form and degrees of freedom, se.asy_cov (standard errors on the
// diagonal, covariances off it), se.saved_asy_cov when it is allocated and se.saved_std_err when
// standard_error_option = 1.
void store(const optimize::FitResult& fit) {
  const int32_t n = static_cast<int32_t>(fit.estimates.size());
  se.saved_par.allocate(n);
  for (int32_t j = 1; j <= n; ++j) se.par(j) = se.saved_par(j) = fit.estimates(j);
  cfg.final_loglikelihood = fit.loglikelihood;
  // The last evaluations were those of the differences.
  if (cfg.multivariate_normal != 1) cfg.t_par = fit.estimates(n);
  if (se.quadratic_form.size() != cfg.pedigrees) se.quadratic_form.allocate(cfg.pedigrees);
  if (se.degrees_of_freedom.size() != cfg.pedigrees) se.degrees_of_freedom.allocate(cfg.pedigrees);
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    if (sd.pedigree_summary(p).status == "SKIPPED") continue;
    pedigree_summary_type& summary = sd.pedigree_summary(p);
    summary.loglikelihood = fit.pedigree_loglikelihood[static_cast<std::size_t>(p - 1)];
    if (cfg.retain_first_likelihoods == 1 && cfg.problem == 1) summary.first_loglikelihood = summary.loglikelihood;
    se.quadratic_form(p) = fit.quadratic_form[static_cast<std::size_t>(p - 1)];
    se.degrees_of_freedom(p) = fit.degrees_of_freedom[static_cast<std::size_t>(p - 1)];
  }
  se.asy_cov.allocate(n, n);
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= n; ++i) se.asy_cov(i, j) = i == j ? fit.standard_errors(i) : fit.covariance(i, j);
  if (se.saved_asy_cov.allocated()) se.saved_asy_cov.assign_whole(fit.covariance);
  if (cfg.standard_error_option == 1) se.saved_std_err.assign_whole(fit.standard_errors);
}

void report_no_start() {
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "THE LOG-LIKELIHOOD OF THE MODEL IS NOT FINITE AT ITS STARTING VALUES.")});
}

// The reports of the fit: the estimate summary when echo is not 0; when echo > 0 the pedigree
// outlier test and, after an evaluation of each pedigree at the estimates, its person residual
// test (the introduction with the first pedigree reported).
void report() {
  if (cfg.echo != 0) scoring_engine::redo_estimates();
  if (cfg.echo <= 0) return;
  scoring_engine::pedigree_test();
  const scoring_engine::ScoringModel model = scoring_engine::make_scoring_model(cfg);
  scoring_engine::FisherWorkspace work;
  bool first = true;
  for (const PedigreeView pedigree : all_pedigrees()) {
    if (sd.pedigree_summary(pedigree.pedigree).status == "SKIPPED") continue;
    static_cast<void>(scoring_engine::compute_fisher_likelihood(model, pedigree, work));
    scoring_engine::residual(pedigree, work, first);
    first = false;
  }
}

}  // namespace

void estimate_polygenic_qtl(int32_t first, bool last, int32_t& error) {
  static_cast<void>(first);
  error = 0;
  if (!sd.coefficient.allocated()) {
    data_readers::read_coefficient_data(1, 1, error);
    if (error != 0) return;
  }
  const int32_t problem = cfg.problem;
  genetic_model_routines::initial();
  if (cfg.stop_program != 0) {
    error = 1;
    return;
  }
  if (!finite_start()) {
    report_no_start();
    error = 1;
    return;
  }
  se.degrees_of_freedom.allocate(cfg.pedigrees);
  se.quadratic_form.allocate(cfg.pedigrees);
  cfg.problem = problem + 1;

  const optimize::FitResult fit = optimize::search();
  switch (fit.status) {
    case 0:
      break;
    case optimize::search_no_value:
      msg::write(msg::Route::Standard,
                 {msg::cat(msg::error_head, "NO PEDIGREE HAS A MEASURED TRAIT VALUE, SO THE MODEL CANNOT BE FITTED.")});
      error = 1;
      return;
    case optimize::search_bad_start:
      report_no_start();
      error = 1;
      return;
    default:
      error = 1;
      return;
  }
  store(fit);
  report();
  if (last) optimize::clean_up_search();
}

}  // namespace parlix::estimate_polygenic_qtl_option
