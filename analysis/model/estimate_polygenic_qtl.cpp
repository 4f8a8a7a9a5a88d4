/*
 * Fits one model of trait covariance to the pedigrees by maximum likelihood and reports the
 * result. The fit builds the model terms and starting values, turns away models it cannot fit, and
 * only then searches for the maximum. The search runs on data measured in a frame of their own,
 * while stored and reported estimates are in the user's units. Estimates go into the model's
 * parameters first, because the reports read them from there. Pedigree log-likelihoods and the
 * stop flag live in the shared run data.
 */
#include "model/estimate_polygenic_qtl.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engines/estimate_summary.h"
#include "engines/fisher_likelihood.h"
#include "engines/pedigree_outlier_test.h"
#include "engines/person_residual_test.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "input/coefficient_file.h"
#include "model/fit_units.h"
#include "model/genetic_model_routines.h"
#include "model/model_setup.h"
#include "model/optimize.h"
#include "model/unbounded_likelihood.h"

namespace parlix::estimate_polygenic_qtl_option {
namespace {

bool finite_start(const FArray<double, 1>& par) {
  for (int64_t j = 1; j <= par.size(); ++j)
    if (!std::isfinite(par(j))) return false;
  return true;
}

void report_no_start() {
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "THE LOG-LIKELIHOOD OF THE MODEL IS NOT FINITE AT ITS STARTING VALUES.")});
}

// The reports of the fit at the FitSpec's level: the estimate summary (whose heritability goes into
// the fit); with the full report the pedigree outlier test and, after an evaluation of each
// pedigree at the estimates in the fit's frame, its person residual test (the introduction with
// the first pedigree reported).
void report(const fit_spec::FitSpec& spec, const scoring_engine::ScoringModel& scoring, const fit_units::Frame& frame,
            PolygenicModel& model, optimize::FitResult& fit) {
  // A quiet fit ends here, so its heritability is not filled in by this function.
  if (spec.report == fit_spec::FitReport::quiet) return;
  // Parameters of a user's model may be covariances of its own, outside the built-in classes.
  const scoring_engine::CovarianceScope covariance = model.added_parameters > 0
                                                         ? scoring_engine::CovarianceScope::built_in_classes
                                                         : scoring_engine::CovarianceScope::whole_model;
  fit.heritability = scoring_engine::redo_estimates(scoring, model.parameters.par, optimize::asymptotic_covariance(fit),
                                                    fit.covariance_scale, fit.estimability,
                                                    spec.report_to_summary_file ? summary_unit : output_unit,
                                                    spec.tested_locus, covariance);
  if (spec.report != fit_spec::FitReport::full) return;
  scoring_engine::pedigree_test(fit.quadratic_form, fit.degrees_of_freedom, fit.t_parameter);
  scoring_engine::FisherWorkspace work;
  // The frame's model expects parameters in the frame's units, so the stored estimates are
  // converted once for all pedigrees.
  const scoring_engine::ParameterVector framed = frame.into(model.parameters);
  bool first = true;
  for (const PedigreeView pedigree : all_pedigrees()) {
    if (sd.pedigree_summary(pedigree.pedigree).status == "SKIPPED") continue;
    // The returned value is dropped: the call is made for what it leaves in `work`, which the
    // residual test of the same pedigree takes next.
    static_cast<void>(scoring_engine::compute_fisher_likelihood(frame.model(), pedigree, framed, work));
    scoring_engine::residual(frame.model(), pedigree, framed.par, work, first);
    first = false;
  }
  // The parameters kept with each cause come from evaluations in the frame, so they are taken back
  // to the user's units before being written.
  for (scoring_engine::SingularBlocks::Cause* cause : {&work.singular.inverted, &work.singular.refused})
    if (cause->evaluations > 0) frame.to_user(cause->par);
  scoring_engine::write_singular_blocks(work.singular, scoring.echo);
}

// Stops the run with the lines that refuse its values, when there are any.
bool refused(const std::vector<std::string>& refusals) {
  // An empty list leaves the stop flag as it was; otherwise the flag is set, but the caller must
  // still return by itself.
  if (refusals.empty()) return false;
  std::vector<fmt::Item> lines(refusals.begin(), refusals.end());
  lines.emplace_back(msg::terminated);
  msg::write(msg::Route::Standard, lines);
  sd.run_status.stop_program = 1;
  return true;
}

}  // namespace

void store_fit(const fit_spec::FitSpec& spec, optimize::FitResult& fit, PolygenicModel& model) {
  const int32_t n = static_cast<int32_t>(fit.estimates.size());
  for (int32_t j = 1; j <= n; ++j) model.parameters.par(j) = fit.estimates(j);
  // Without the multivariate normal the last parameter is the t parameter: with 5 estimates,
  // estimates(5) goes both to par(5) and here, where the pedigree outlier test picks it up.
  if (cfg.multivariate_normal != 1) fit.t_parameter = fit.estimates(n);
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    if (sd.pedigree_summary(p).status == "SKIPPED") continue;
    pedigree_summary_type& summary = sd.pedigree_summary(p);
    // Pedigrees count from 1 and the vector from 0, so pedigree 1 reads element 0.
    summary.loglikelihood = fit.pedigree_loglikelihood[static_cast<std::size_t>(p - 1)];
    // Later problems overwrite loglikelihood but leave this copy from problem 1 in place.
    if (cfg.retain_first_likelihoods == 1 && spec.problem == 1) summary.first_loglikelihood = summary.loglikelihood;
  }
}

optimize::FitResult estimate_polygenic_qtl(const fit_spec::FitSpec& spec, bool last, PolygenicModel& model) {
  const optimize::FitResult not_set_up{.status = optimize::fit_not_set_up};
  if (refused(fit_units::variance_component_refusals())) return not_set_up;
  // Coefficients already in memory are reused, so repeated fits read the file once.
  if (!sd.coefficient.allocated()) {
    int32_t error = 0;
    data_readers::read_coefficient_data(1, 1, error);
    if (error != 0) {
      msg::write(msg::Route::Standard, {msg::terminated}, "(A)");
      return not_set_up;
    }
  }
  scoring_engine::ModelTerms terms =
      genetic_model_routines::initial(spec, model.parameters, model.initial_par, model.strain_records());
  // The setup above returns its terms whatever happens; failure shows only in the stop flag.
  if (sd.run_status.stop_program != 0) return not_set_up;
  genetic_model_routines::add_parameters(terms, model.parameters, model.added_parameters);
  if (model.after_start != nullptr) model.after_start();
  // Tested after the hook, so starting values it changes are covered too.
  if (!finite_start(model.parameters.par)) {
    report_no_start();
    return {.status = optimize::search_bad_start};
  }

  const scoring_engine::ScoringModel scoring = scoring_engine::make_scoring_model(cfg, terms, model.strain_records());
  if (refused(fit_units::precision_refusals(scoring))) return not_set_up;
  // The data enter the fit here, measured in their own frame; the causes of a likelihood without a
  // maximum are looked for in each trait apart, as it is written.
  const fit_units::Frame frame(scoring);
  if (frame.as_written() && refused(fit_units::as_written_refusals())) return not_set_up;
  const fit_units::Frame apart(scoring, false);
  // Any cause found ends the fit before the search, with the causes handed back in the result and
  // no message written here.
  if (std::vector<std::string> causes =
          unbounded_likelihood::causes(apart.model(), apart.into(model.parameters), frame.copy_share());
      !causes.empty())
    return {.status = optimize::fit_unbounded, .no_maximum = std::move(causes)};
  optimize::FitResult fit = optimize::search(frame, spec.maximum_iterations, model.parameters);
  switch (fit.status) {
    case 0:
      break;
    case optimize::search_no_value:
      msg::write(msg::Route::Standard,
                 {msg::cat(msg::error_head, "NO PEDIGREE HAS A MEASURED TRAIT VALUE, SO THE MODEL CANNOT BE FITTED.")});
      return fit;
    case optimize::search_bad_start:
      report_no_start();
      return fit;
    default:
      return fit;
  }
  // A search that stopped short of convergence is still stored and reported; the warning is
  // optional.
  if (!fit.converged && spec.warn_not_converged) optimize::warn_not_converged(fit);
  store_fit(spec, fit, model);
  report(spec, scoring, frame, model, fit);
  model.terms = terms;
  // Copied after the report so that the model's fit includes the heritability and t parameter
  // filled in on the way.
  model.fit = fit;
  if (last) optimize::clean_up_search(model.parameters);
  return fit;
}

}  // namespace parlix::estimate_polygenic_qtl_option
