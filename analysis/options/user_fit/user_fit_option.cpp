/*
 * Fits the polygenic model of the traits with the user's own parameters added, and reports the
 * better of two fits. The parameter vector is lent to the hooks before the fit and refilled with
 * the chosen estimates after it, so the closing hooks and the fit work on the same storage. Every
 * early return leaves finished_program unset; it is set only once the last table is out.
 */
#include "options/user_fit/user_fit_option.h"

#include <string>

#include "engines/user_hooks.h"
#include "engines/user_model_parameters.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/messages.h"
#include "model/estimate_polygenic_qtl.h"
#include "model/fit_spec.h"
#include "model/model_setup.h"
#include "model/mouse.h"
#include "model/optimize.h"
#include "support/two_start_fit.h"
#include "support/user_dimensions.h"
#include "support/user_estimates_table.h"

namespace parlix::user_fit_option {
namespace {

// Only sets the flag and comes back, so a caller has to return by itself.
void stop_with(const std::string& line) {
  msg::write(msg::Route::Standard, {line, msg::terminated});
  sd.run_status.stop_program = 1;
}

// After the default start of each fit, with the user's parameters at 0.
void user_start() {
  // What the hook leaves in done is not read here: the fit goes on either way.
  int32_t done = 0;
  user_hooks::user_initial(done);
}

}  // namespace

void user_model_fit(rng_draws::WichmannHill&, const data_readers::SnpReplay&) {
  if (cfg.quantitative_traits < 1) {
    stop_with(msg::cat(msg::error_head, "NO TRAIT WAS NAMED: THE USER MODEL FIT NEEDS AT LEAST ONE TRAIT LINE."));
    return;
  }
  const int32_t added = analysis_support::declared_user_parameters();
  // A negative count ends the run without a further message; 0 is valid and fits the model without
  // user parameters.
  if (added < 0) return;
  estimate_polygenic_qtl_option::PolygenicModel model;
  model.strain = mouse::strain_records_for_model();
  model.added_parameters = added;
  model.after_start = user_start;
  const fit_spec::FitSpec spec = fit_spec::configured(cfg);
  // Entries in front of the user's own: with 3 mean and 2 covariance parameters the offset is 5
  // and the first user parameter is entry 6.
  const int32_t offset = spec.mean_parameters + genetic_model_routines::covariance_parameters(spec);
  const user_hooks::LentParameters lent(model.parameters.par, offset);

  const optimize::FitResult fit =
      analysis_support::fit_from_two_starts(spec, model, "        EFFECT ESTIMATES UNDER THE USER MODEL");
  if (fit.status != 0) {
    // A model that could not be set up has said why.
    if (fit.status != optimize::fit_not_set_up)
      stop_with(msg::cat(msg::error_head, "PARAMETERS CANNOT BE ESTIMATED UNDER THE USER MODEL."));
    return;
  }
  analysis_support::write_fit_loglikelihood(" LOG-LIKELIHOOD OF THE USER MODEL: ", fit.loglikelihood, fit);

  // Must come before the two hooks below: after fits from two starts the lent vector need not hold
  // the values of the better one.
  model.parameters.par.assign_whole(fit.estimates);
  user_hooks::user_match_parameters();
  int32_t done = 0;
  user_hooks::user_output(summary_unit, fit.loglikelihood, fit.estimates, fit.iterations, done);
  if (done == 0 && added > 0)
    analysis_support::write_user_estimates(fit, offset, added);
  sd.run_status.finished_program = 1;
}

}  // namespace parlix::user_fit_option
