// Lasso selection of the SNP association option: the tuning-constant search for a model of the
// desired size over every candidate predictor, the model's predictors, their refit with
// leave-one-out tests, the report, and the gate to the interaction analyses.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "options/marker_scan/marker_scan_lasso_report.h"
#include "options/marker_scan/marker_scan_messages.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "support/lasso_columns.h"
#include "support/predictor_tests.h"
#include "support/predictors.h"
#include "support/tuning_constant.h"

namespace parlix::marker_scan_option {

namespace {

constexpr std::string_view lasso_words = "LASSO";

void stop_option(std::initializer_list<fmt::Item> lines) {
  std::vector<fmt::Item> all(lines);
  all.emplace_back(msg::terminated);
  msg::write(msg::Route::Standard, all);
  sd.run_status.stop_program = 1;
}

// Allocates one array of the stage; a failure reports it, stops the run and returns false.
template <typename T, int R, typename... B>
bool allocate_lasso(FArray<T, R>& array, B... bounds) {
  if (allocate_or_report(array, lasso_words, true, bounds...)) return true;
  sd.run_status.stop_program = 1;
  return false;
}

// The number of predictors asked of the search, grand mean included.
int32_t lasso_target(const MarkerScanRun& run, int32_t desired) {
  const int32_t k = std::min(desired + 1, run.candidate_predictor_count);
  return std::max(k, run.retained_predictor_count);
}

// Predictor p takes no part in the lasso: a SNP that is no predictor, or a predictor that the
// marginal tests found the data cannot test (on its values as read: a standardized covariate whose
// values differ by rounding alone, a SNP whose typed persons form one genotype class), even when
// RETAINED_PREDICTOR names it. Fill-ins of missing genotypes or a transform would otherwise give it
// a variation of its own.
bool left_out_of_lasso(const MarkerScanRun& run, int32_t p) {
  return excluded_snp(run, p) || data_cannot_test(run.untestable(p));
}

// active_lasso := the grand mean, then every predictor with a non-zero estimate or a retained
// flag, in predictor order; it must come to exactly lasso_count entries. The search returns an
// estimate at or below its threshold, which applies in the trait's own unit, as exactly 0.
bool collect_model(MarkerScanRun& run) {
  run.active_lasso(1) = 1;
  int32_t count = 1;
  for (int32_t p = 2; p <= run.candidate_predictor_count; ++p) {
    if (left_out_of_lasso(run, p)) continue;
    if (run.estimate(p) == 0.0 &&
        analysis_support::lasso_predictor_retained(p, run.non_snp_predictor_count) != 1)
      continue;
    if (++count > run.lasso_count) {
      stop_option({" *** ERROR *** LASSO ANALYSIS FOUND MORE PREDICTORS THAN",
                   msg::cat(" ALLOWED FOR TRAIT ", trait_name(run))});
      return false;
    }
    run.active_lasso(count) = p;
  }
  if (count < run.lasso_count) {
    stop_option({" *** ERROR *** LASSO ANALYSIS FOUND LESS PREDICTORS THAN",
                 msg::cat(" ALLOWED FOR TRAIT ", trait_name(run))});
    return false;
  }
  return true;
}

bool lasso_interaction_requested() {
  return cfg.do_interaction_analysis != 0 && cfg.interaction_analysis == "LASSO";
}

// Ordinary or logistic regression of y on the model's predictors, each fetched again (missing
// genotypes with the fill-ins the lasso saw), with leave-one-out tests; above
// largest_refit_model predictors nothing is fitted and the estimates are reported as not computed.
bool refit_model(rng_draws::WichmannHill& stream, MarkerScanRun& run) {
  const int32_t n = cfg.people;
  if (run.lasso_count > largest_refit_model) {
    run.refit_status = "FULL";
    for (int32_t j = 1; j <= run.lasso_count; ++j) {
      run.full_estimate(j) = 0.0;
      run.loot_value(j) = -1.0;
    }
    msg::write(msg::Route::Standard,
               {" *** WARNING *** THE LASSO ANALYSIS COMPLETED SUCCESSFULLY, HOWEVER",
                " DUE TO THE LARGE NUMBER OF PREDICTORS SELECTED FOR THE MODEL,",
                " THE REGRESSION ESTIMATES AND LEAVE-ONE-OUT INDICES WERE NOT COMPUTED."});
    if (lasso_interaction_requested())
      msg::write(msg::Route::Standard, {" ALSO, THE LASSO-BASED INTERACTION ANALYSIS WILL NOT BE PERFORMED."}, "(A)");
    return true;
  }
  if (!allocate_lasso(run.x, n, run.lasso_count)) return false;
  const std::span<double> responses(run.w.data(), static_cast<std::size_t>(n));
  for (int32_t j = 1; j <= run.lasso_count; ++j) {
    const int32_t p = run.active_lasso(j);
    int32_t count = 0;
    analysis_support::fetch_predictor_values(stream, p, association_trait, run.snp_model(p), run.only_observed, run.y,
                                             count, responses, {run.x.ptr(1, j), static_cast<std::size_t>(n)});
  }
  analysis_support::leave_one_out_tests(cfg.model, run.x, run.y, run.refit_status, run.full_estimate, run.loot_value);
  warn_about_refit(run.refit_status);
  return true;
}

// The lasso order: the grand mean first, then ascending marginal p-value; and the names in it.
void order_model(MarkerScanRun& run) {
  run.lasso_pvalue(1) = -1.0;
  for (int32_t j = 2; j <= run.lasso_count; ++j) run.lasso_pvalue(j) = run.marginal_pvalue(run.active_lasso(j));
  tools::key_sort_reals(run.lasso_pvalue, run.permutation_lasso);
  analysis_support::fetch_predictor_names(run.lasso_count, association_trait, run.predictor_name_lasso,
                                          run.permutation_lasso, run.active_lasso);
}

void release_arrays(MarkerScanRun& run) {
  run.estimate.deallocate();
  run.estimated.deallocate();
  run.marginal_pvalue.deallocate();
  run.std_error.deallocate();
  run.no_finite_estimate.deallocate();
  run.snp_class_counts.deallocate();
  run.snp_classes_counted.deallocate();
  run.snp_model.deallocate();
  run.permutation_marginal.deallocate();
  run.rank_marginal.deallocate();
  run.predictor_name_marginal.deallocate();
  run.w.deallocate();
  run.z.deallocate();
  run.residual.deallocate();
  run.x.deallocate();
  run.allowed_predictor.deallocate();
  run.restricted_person.deallocate();
  run.active_lasso.deallocate();
  run.full_estimate.deallocate();
  run.loot_value.deallocate();
  run.lasso_pvalue.deallocate();
  run.permutation_lasso.deallocate();
  run.predictor_name_lasso.deallocate();
}

}  // namespace

void run_lasso_selection(rng_draws::WichmannHill& stream, MarkerScanRun& run, int32_t desired) {
  sd.run_status.cite_lasso_papers = 1;
  const int32_t k = lasso_target(run, desired);
  run.lasso_count = k;
  const int32_t n = cfg.people;
  if (!allocate_lasso(run.z, n) || !allocate_lasso(run.w, n) || !allocate_lasso(run.allowed_predictor, 0) ||
      !allocate_lasso(run.restricted_person, 0) || !allocate_lasso(run.x, n, 0))
    return;
  bool any_left_out = false;
  for (int32_t p = 2; p <= run.candidate_predictor_count && !any_left_out; ++p)
    any_left_out = left_out_of_lasso(run, p);
  if (any_left_out) {
    if (!allocate_lasso(run.allowed_predictor, run.candidate_predictor_count)) return;
    for (int32_t p = 1; p <= run.candidate_predictor_count; ++p)
      run.allowed_predictor(p) = !left_out_of_lasso(run, p);
  }

  int32_t selected = 0;
  int32_t best = 0;
  int32_t error = 0;
  analysis_support::find_tuning_constant(stream, k, association_trait, epsilon_lasso, run.snp_model,
                                         run.allowed_predictor, run.restricted_person, run.x, run.y, selected, best,
                                         error, run.lambda_group, run.lambda_l1, run.estimate);
  if (selected <= 0) {
    stop_option({msg::cat(" *** ERROR *** LASSO ANALYSIS FAILED FOR TRAIT ", trait_name(run)),
                 " PERHAPS DUE TO TOO FEW SUBJECTS TO CONVERGE TO ", " THE DESIRED NUMBER OF PREDICTORS."});
    return;
  }
  // A search that stopped the run after a fit has already said why.
  if (sd.run_status.stop_program == 1) return;
  if (error != 0) warn_about_lasso_fallback("LASSO ANALYSIS", run, k, selected, best);
  run.lasso_count = selected;

  const int32_t m = run.lasso_count;
  if (!allocate_lasso(run.active_lasso, m) || !allocate_lasso(run.full_estimate, m) ||
      !allocate_lasso(run.lasso_pvalue, m) || !allocate_lasso(run.loot_value, m) ||
      !allocate_lasso(run.permutation_lasso, m) || !allocate_lasso(run.predictor_name_lasso, m))
    return;
  if (!collect_model(run) || !refit_model(stream, run)) return;
  order_model(run);
  write_lasso_report(run);
  msg::write(msg::Route::ScreenIfVerbose, {" LASSO ANALYSIS COMPLETE."});

  // Gate: a lasso interaction analysis needs 3 to largest_refit_model predictors; without one
  // to follow, the lasso ends the option.
  const bool gated = lasso_interaction_requested() && (run.lasso_count <= 2 || run.lasso_count > largest_refit_model);
  if (gated || cfg.do_interaction_analysis != 1) {
    release_arrays(run);
    sd.run_status.finished_program = 1;
  }
}

}  // namespace parlix::marker_scan_option
