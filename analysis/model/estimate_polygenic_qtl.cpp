#include "model/estimate_polygenic_qtl.h"

#include <cmath>
#include <utility>

#include "engines/estimate_summary.h"
#include "engines/fisher_likelihood.h"
#include "engines/pedigree_outlier_test.h"
#include "engines/person_residual_test.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "input/coefficient_file.h"
#include "model/genetic_model_routines.h"
#include "model/model_setup.h"
#include "model/optimize.h"

namespace parlix::estimate_polygenic_qtl_option {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

bool finite_start(const FArray<double, 1>& par) {
  for (int32_t j = 1; j <= cfg.parameters; ++j)
    if (!std::isfinite(par(j))) return false;
  return true;
}

// The fit where the reports and the callers read it: the estimates in par and in model.fit,
// final_loglikelihood (and t_par under the t model), per pedigree not "SKIPPED" its copy-weighted
// log-likelihood in its summary (and as its first log-likelihood when retain_first_likelihoods = 1
// and problem = 1).
void store(optimize::FitResult&& fit, PolygenicModel& model) {
  const int32_t n = static_cast<int32_t>(fit.estimates.size());
  for (int32_t j = 1; j <= n; ++j) model.parameters.par(j) = fit.estimates(j);
  cfg.final_loglikelihood = fit.loglikelihood;
  // The last evaluations were those of the differences.
  if (cfg.multivariate_normal != 1) cfg.t_par = fit.estimates(n);
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    if (sd.pedigree_summary(p).status == "SKIPPED") continue;
    pedigree_summary_type& summary = sd.pedigree_summary(p);
    summary.loglikelihood = fit.pedigree_loglikelihood[static_cast<std::size_t>(p - 1)];
    if (cfg.retain_first_likelihoods == 1 && cfg.problem == 1) summary.first_loglikelihood = summary.loglikelihood;
  }
  model.fit = std::move(fit);
}

void report_no_start() {
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "THE LOG-LIKELIHOOD OF THE MODEL IS NOT FINITE AT ITS STARTING VALUES.")});
}

// The reports of the fit: the estimate summary when echo is not 0; when echo > 0 the pedigree
// outlier test and, after an evaluation of each pedigree at the estimates, its person residual
// test (the introduction with the first pedigree reported).
void report(PolygenicModel& model) {
  const optimize::FitResult& fit = model.fit;
  // Parameters of a user's model may be covariances of its own, outside the built-in classes.
  const scoring_engine::CovarianceScope covariance = model.added_parameters > 0
                                                         ? scoring_engine::CovarianceScope::built_in_classes
                                                         : scoring_engine::CovarianceScope::whole_model;
  if (cfg.echo != 0) scoring_engine::redo_estimates(model.parameters.par, optimize::asymptotic_covariance(fit), covariance);
  if (cfg.echo <= 0) return;
  scoring_engine::pedigree_test(fit.quadratic_form, fit.degrees_of_freedom);
  const scoring_engine::ScoringModel scoring = scoring_engine::make_scoring_model(cfg, model.strain_records());
  scoring_engine::FisherWorkspace work;
  bool first = true;
  for (const PedigreeView pedigree : all_pedigrees()) {
    if (sd.pedigree_summary(pedigree.pedigree).status == "SKIPPED") continue;
    static_cast<void>(scoring_engine::compute_fisher_likelihood(scoring, pedigree, model.parameters, work));
    scoring_engine::residual(scoring, pedigree, model.parameters.par, work, first);
    first = false;
  }
}

}  // namespace

void estimate_polygenic_qtl(int32_t first, bool last, PolygenicModel& model, int32_t& error) {
  static_cast<void>(first);
  error = 0;
  if (!sd.coefficient.allocated()) {
    data_readers::read_coefficient_data(1, 1, error);
    if (error != 0) return;
  }
  const int32_t problem = cfg.problem;
  genetic_model_routines::initial(model.parameters, model.initial_par, model.strain_records());
  if (sd.run_status.stop_program != 0) {
    error = 1;
    return;
  }
  genetic_model_routines::add_parameters(model.parameters, model.added_parameters);
  if (model.after_start != nullptr) model.after_start();
  if (!finite_start(model.parameters.par)) {
    report_no_start();
    error = 1;
    return;
  }
  cfg.problem = problem + 1;

  optimize::FitResult fit = optimize::search(model.parameters, model.strain_records());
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
  store(std::move(fit), model);
  report(model);
  if (last) optimize::clean_up_search(model.parameters);
}

}  // namespace parlix::estimate_polygenic_qtl_option
