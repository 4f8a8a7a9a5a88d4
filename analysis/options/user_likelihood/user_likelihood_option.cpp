/*
 * Maximises the log-likelihood of the user's genetic model over the pedigrees, or just evaluates
 * it when no parameters are declared, and reports the result. The peeling lists come first,
 * because the statuses they leave decide which pedigrees are marked for evaluation. The parameter
 * vector is then lent to the hooks, given its starting values and passed to the search. A
 * successful fit gets its covariance and standard errors before anything is written; a failed one
 * is turned into a single message and leaves finished_program unset.
 */
#include "options/user_likelihood/user_likelihood_option.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engines/peeling_engine.h"
#include "engines/user_hooks.h"
#include "engines/user_model_parameters.h"
#include "host/core/constants.h"
#include "host/core/farray.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "model/create_summation_sequence.h"
#include "model/estimable_covariance.h"
#include "model/genetic_model_routines.h"
#include "model/optimize.h"
#include "support/pedigree_loglikelihood_table.h"
#include "support/user_dimensions.h"
#include "support/user_estimates_table.h"

namespace parlix::user_likelihood_option {
namespace {

// Callers pass the text alone, as the closing item is appended here. Control returns to them with
// stop_program set, so they must leave by themselves.
void stop_with(std::initializer_list<std::string> lines) {
  std::vector<fmt::Item> items(lines.begin(), lines.end());
  items.emplace_back(msg::terminated);
  msg::write(msg::Route::Standard, items);
  sd.run_status.stop_program = 1;
}

// The pedigrees that the lists do not leave out are evaluated.
void mark_evaluated_pedigrees() {
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    pedigree_summary_type& summary = sd.pedigree_summary(p);
    // Every status other than SKIPPED is overwritten, so the skipped pedigrees must be marked
    // before this runs.
    if (!(summary.status == "SKIPPED")) summary.status = "PEELING_ENGINE";
  }
}

// The starting values of the user's parameters, lent to the hooks: 0, or what user_initial leaves.
void set_starting_values(FArray<double, 1>& par) {
  // Filled before the hook runs, so an entry that the hook leaves alone starts at 0 and not at an
  // undefined value.
  par.fill(0.0);
  if (par.size() == 0) return;
  int32_t done = 0;
  user_hooks::user_initial(done);
}

// The order of the tests matters: a stop already reported gets no second message, a pedigree of
// zero likelihood is named next, and the general message is left for what no earlier test
// explains.
void report_failure(const optimize::PeelingFit& fit) {
  if (sd.run_status.stop_program != 0) return;  // the engine has said why
  if (sd.run_status.inconsistent_pedigree != 0) {
    stop_with({msg::cat(msg::error_head, "THE LIKELIHOOD OF PEDIGREE ",
                        sd.pedigree_summary(sd.run_status.inconsistent_pedigree).name.trim(), " IS ZERO UNDER THE USER MODEL.")});
    return;
  }
  if (fit.status == optimize::search_no_value) {
    stop_with({msg::cat(msg::error_head, "NO PEDIGREE IS LEFT TO EVALUATE: EVERY ONE WAS SKIPPED.")});
    return;
  }
  stop_with({msg::cat(msg::error_head, "THE LOG-LIKELIHOOD OF THE USER MODEL IS NOT A NUMBER.")});
}

// The covariance of the estimates on the directions the differences of the log-likelihood
// resolve, the standard errors of the parameters the data determine, and the warning that names
// the others.
void take_estimable_covariance(optimize::PeelingFit& fit) {
  const int32_t n = static_cast<int32_t>(fit.estimates.size());
  // An evaluation without parameters has no information matrix to work on.
  if (n == 0) return;
  // A view of the fit's own storage, not a copy, so fit.information must not be resized while it
  // is in use.
  const Eigen::Map<const Eigen::MatrixXd> information(fit.information.data(), n, n);
  optimize::EstimableCovariance c =
      optimize::difference_covariance(information, fit.resolution);
  fit.covariance = std::move(c.covariance);
  fit.estimability = std::move(c.estimability);
  // A variance that rounding has left slightly negative, say -1e-12, is raised to 0 so that the
  // root is not NaN; 0.04 gives 0.2. The 0 stored for a parameter that is not estimable is a
  // filler, to be read together with estimability.
  for (int32_t j = 1; j <= n; ++j)
    fit.standard_errors(j) = fit.estimability.estimable(j) ? std::sqrt(std::max(fit.covariance(j, j), 0.0)) : 0.0;
  optimize::warn_inseparable(
      fit.estimability, n, [](int32_t) { return 0; },
      [](int32_t j) { return msg::cat("USER PARAMETER ", msg::int_text(j)); });
}

}  // namespace

void user_model_likelihood(rng_draws::WichmannHill&, const data_readers::SnpReplay&) {
  if (cfg.model_loci < 1) {
    stop_with({msg::cat(msg::error_head, "THE USER MODEL NEEDS AT LEAST ONE MODEL LOCUS (MODEL_LOCI).")});
    return;
  }
  const peeling_engine::PeelingLists lists = create_summation_sequence::prepare_peeling_engine();
  if (sd.run_status.stop_program != 0) return;
  mark_evaluated_pedigrees();
  const int32_t parameters = analysis_support::declared_user_parameters();
  // A negative count means that the declaration failed; 0 goes on to a plain evaluation.
  if (parameters < 0) return;
  FArray<double, 1> par(parameters);
  // Declared after par and therefore destroyed before it, so the loan never outlasts the vector it
  // refers to.
  const user_hooks::LentParameters lent(par);
  set_starting_values(par);
  peeling_engine::PeelingWorkspace workspace;
  optimize::PeelingFit fit =
      optimize::peeling_search(genetic_model_routines::user_peeling_model(), lists, workspace, par);
  if (fit.status != 0) return report_failure(fit);
  // Has to precede the reports, since the standard errors are filled in here.
  take_estimable_covariance(fit);
  // Pedigrees count from 1 and the vector from 0, so pedigree 1 takes entry 0. Skipped pedigrees
  // are included, which needs one entry for each pedigree.
  for (int32_t p = 1; p <= cfg.pedigrees; ++p)
    sd.pedigree_summary(p).loglikelihood = fit.pedigree_loglikelihood[static_cast<std::size_t>(p - 1)];
  analysis_support::write_pedigree_loglikelihoods(" PEDIGREE LOG-LIKELIHOODS OF THE USER MODEL",
                                                   fit.pedigree_loglikelihood, fit.loglikelihood);
  int32_t done = 0;
  user_hooks::user_output(summary_unit, fit.loglikelihood, fit.estimates, fit.iterations, done);
  // The offset is 0 because par holds nothing but the user's parameters.
  if (done == 0 && parameters > 0)
    analysis_support::write_user_estimates(fit, 0, parameters);
  sd.run_status.finished_program = 1;
}

}  // namespace parlix::user_likelihood_option
