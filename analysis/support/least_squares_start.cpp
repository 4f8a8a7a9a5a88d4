/*
 * Runs the optimiser on the mean parameters alone by temporarily overriding the global settings,
 * and counts the covariance parameters of the current model from the same settings.
 */
#include "support/least_squares_start.h"

#include "engines/scoring_engine.h"
#include "engines/scoring_model.h"
#include "host/core/constants.h"
#include "host/model/optimize.h"

namespace parlix::analysis_support {

void conduct_least_squares() {
  using scoring_engine::se;
  const int32_t echo = cfg.echo;
  const int32_t option = cfg.option;
  const int32_t standard_error_option = cfg.standard_error_option;
  const int32_t parameters = cfg.parameters;
  const int32_t retain_first_likelihoods = cfg.retain_first_likelihoods;
  const int32_t verbose = cfg.verbose;
  cfg.echo = 0;
  cfg.option = 100;
  cfg.standard_error_option = 0;
  // Must be set before the allocations below, which take their size from cfg.parameters.
  cfg.parameters = cfg.mean_parameters;
  cfg.retain_first_likelihoods = 0;
  cfg.verbose = 0;
  cfg.diagonal_covariance_matrices = 1;

  se.saved_par.allocate(cfg.parameters);
  se.mean_par.allocate(cfg.parameters);
  // A failed fit leaves saved_par not a number, which the caller's check of the start sees.
  static_cast<void>(optimize::search());
  // Copied while parameters still has its reduced value, so both vectors cover just the mean
  // parameters.
  se.mean_par.assign_whole(se.saved_par);
  --cfg.problem;

  cfg.parameters = parameters;
  cfg.echo = echo;
  cfg.option = option;
  cfg.standard_error_option = standard_error_option;
  cfg.retain_first_likelihoods = retain_first_likelihoods;
  cfg.verbose = verbose;
}

// By the header's formula, one ordinary class with two factors and three traits gives 3 + (3 −
// 2)·2 = 5; an X-linked additive component makes it 6.
int32_t covariance_parameters() {
  int32_t count = 0;
  for (int32_t k = 1; k <= cfg.covariance_classes; ++k)
    count += scoring_engine::class_parameter_count(cfg.covariance_component(k), cfg.covariance_factors(k),
                                                   cfg.quantitative_traits);
  if (cfg.x_linked_additive_component > 0) ++count;
  if (cfg.include_x_qtl_component != 0 && cfg.x_linked_qtl_component > 0) ++count;
  return count;
}

}  // namespace parlix::analysis_support
