// Lasso interaction analysis: the predictors of the lasso model (grand mean aside) form a working
// set; every product of up to interaction_levels of them is a candidate term (the empty product
// is the grand mean). An unweighted lasso over all candidates, its tuning constant bisected for
// desired_predictors(3) terms, chooses the terms; each chosen term gets a member p-value, the
// chosen model is refitted with leave-one-out tests, and the table of chosen terms ends the option.
//
// Candidate q is the q-th subset in the order of tools::next_subset, size 0 first, then size 1,
// 2 ... L. The candidates are never stored: the chosen terms are found by a second, identical
// enumeration in step with the candidate numbers.
//
// Each working-set predictor named in the TRAIT line (a covariate, sex, a factor level) is measured
// from its mean (its origin in the predictors' frame), and the products are those of the measured
// values. A product of the values as read depends on where the user wrote a covariate's origin:
// AGE written + 1E+8 would make AGE x SNP 1E+8 times the SNP but for the variation of AGE, and the
// lasso, the member p-values and the refit would see another term. Measured from its mean the
// product is the same from any origin. A SNP keeps the scores the program gives it (-1/0/+1),
// whose origin no user writes. The predictors keep their units, in which the lasso's penalty is
// taken.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/core/alloc.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "options/marker_scan/marker_scan_interaction_table.h"
#include "options/marker_scan/marker_scan_messages.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "probability/prob_dists.h"
#include "support/predictor_frame.h"
#include "support/predictor_tests.h"
#include "support/predictors.h"
#include "support/regression.h"
#include "support/tuning_constant.h"

namespace parlix::marker_scan_option {

namespace {
// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;
}  // namespace

namespace {

using analysis_support::no_overshoot;

constexpr std::string_view memory_words = "LASSO INTERACTION";

// Column `column` of x (rows 1..rows) as a span.
std::span<double> column_of(FArray<double, 2>& x, int64_t column) {
  return {x.ptr(1, column), static_cast<std::size_t>(x.size(1))};
}

// The enumeration of the candidate subsets: next() moves to the next subset and returns its size.
class CandidateSubsets {
 public:
  CandidateSubsets(int32_t working_set_size, FArray<int32_t, 1>& member)
      : n_(working_set_size), member_(member.data(), static_cast<std::size_t>(member.size())) {}
  int32_t next() {
    tools::next_subset(size_, n_, member_, restart_);
    const int32_t current = size_;
    if (restart_ == 1) ++size_;
    return current;
  }
  std::span<const int32_t> members(int32_t size) const { return member_.first(static_cast<std::size_t>(size)); }

 private:
  int32_t n_;
  std::span<int32_t> member_;
  int32_t size_ = 0;
  int32_t restart_ = 1;
};

// Fit quantities of the intercept-only model that the member tests compare against.
struct NullModel {
  double total_sum_of_squares = 0.0;  // linear
  double loglikelihood = 0.0;         // logistic
  FArray<double, 1> beta;             // logistic: (log odds, 0), the start of the score test
};

NullModel null_model(const MarkerScanRun& run) {
  NullModel null;
  null.beta.allocate(2);
  null.beta(1) = run.trait_log_odds;
  const double mean = run.trait_mean;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const double r = run.y(i) - mean;
    null.total_sum_of_squares += r * r;
    if (run.linear_model != 1) null.loglikelihood += run.y(i) * std::log(mean) + (1.0 - run.y(i)) * std::log(1.0 - mean);
  }
  return null;
}

// The p-value of a product term (in run.term_column) tested alone against the intercept-only
// model. Linear: F(1, people - 2); a perfect fit gives 0 when the trait varies, else 1; with two
// or fewer people the term is untestable (2.0). Logistic: the score test, replaced by the
// likelihood-ratio test below score_to_lrt_threshold or when the score test fails; -1 when the
// likelihood-ratio fit fails.
double product_pvalue(MarkerScanRun& run, const NullModel& null) {
  const int32_t people = cfg.people;
  if (run.linear_model == 1) {
    if (people <= 2) return 2.0;
    double intercept = run.trait_mean, rss = 0.0, slope = 0.0, se = 0.0;
    analysis_support::simple_linear_regression(people, run.term_column, run.y, intercept, rss, slope, se);
    const double explained = null.total_sum_of_squares - rss;
    if (rss <= 0.0) return explained > 0.0 ? 0.0 : 1.0;
    return prob_dists::fdist_tail(1.0, people - 2.0, (people - 2.0) * explained / rss);
  }
  for (int32_t i = 1; i <= people; ++i) {
    run.zx(i, 1) = 1.0;
    run.zx(i, 2) = run.term_column(i);
  }
  double statistic = 0.0;
  int32_t failure = 0;
  analysis_support::logistic_score_test(people, 2, run.zx, run.y, null.beta, statistic, failure);
  if (failure == 0) {
    const double pvalue = prob_dists::chisquare_tail(statistic, 1);
    if (pvalue >= cfg.score_to_lrt_threshold) return pvalue;
  }
  double intercept = run.trait_log_odds, loglikelihood = 0.0, slope = 0.0, se = 0.0;
  analysis_support::simple_logistic_regression(people, run.term_column, run.y, intercept, loglikelihood, slope, se,
                                               failure);
  if (failure != 0) return -1.0;
  return prob_dists::chisquare_tail(2.0 * (loglikelihood - null.loglikelihood), 1);
}

// Steps up to the search: the working set, the candidate count, the candidate design and the
// lasso search for `desired` terms beside the grand mean. Returns false when the stage has stopped.
bool search_candidates(rng_draws::WichmannHill& stream, MarkerScanRun& run, int32_t desired, int32_t& selected) {
  const int32_t people = cfg.people;
  const int32_t working_set_size = run.lasso_count - 1;
  if (!allocate_or_report(run.working_set_predictor, memory_words, true, people, working_set_size)) {
    sd.run_status.stop_program = 1;
    return false;
  }
  analysis_support::create_working_set_predictors(stream, run.lasso_count, association_trait, run.active_lasso,
                                                  run.permutation_lasso, run.snp_model, run.y,
                                                  run.working_set_predictor);
  const int32_t named = sd.quantitative_trait(association_trait).predictors;
  for (int32_t m = 1; m <= working_set_size; ++m) {
    if (run.active_lasso(run.permutation_lasso(m + 1)) > named) continue;  // a SNP keeps its scores
    const std::span<double> column = column_of(run.working_set_predictor, m);
    const double origin = analysis_support::column_measure(column).origin();
    for (double& v : column) v -= origin;
  }
  cfg.interaction_levels = std::min(working_set_size, cfg.interaction_levels);
  int32_t overflow = 0;
  analysis_support::set_number_of_parameters(run.lasso_count, overflow);
  if (overflow != 0) {
    stop_with({msg::cat(msg::error_head, "TOO MANY INTERACTION LEVELS FOR TRAIT ", trait_name(run)), msg::terminated});
    return false;
  }
  const int32_t candidates = cfg.parameters;
  const int32_t k = std::min(desired + 1, candidates);

  // The candidate design can exceed 2^31 elements: its size is 64-bit throughout, and a design
  // too large for memory is reported, never wrapped.
  FArray<int32_t, 1> member;
  run.estimate.deallocate();
  run.x.deallocate();
  run.allowed_predictor.deallocate();
  run.restricted_person.deallocate();
  if (!allocate_or_report(run.estimate, memory_words, true, static_cast<int64_t>(candidates)) ||
      !allocate_or_report(member, memory_words, true, static_cast<int64_t>(cfg.interaction_levels)) ||
      !allocate_or_report(run.x, memory_words, true, static_cast<int64_t>(people), static_cast<int64_t>(candidates))) {
    sd.run_status.stop_program = 1;
    return false;
  }
  CandidateSubsets subsets(working_set_size, member);
  for (int32_t q = 1; q <= candidates; ++q) {
    const int32_t size = subsets.next();
    analysis_support::create_products_of_predictors(people, subsets.members(size), run.working_set_predictor,
                                                    column_of(run.x, q));
  }

  int32_t best = no_overshoot, error = 0;
  selected = 0;
  analysis_support::find_tuning_constant_nw(k, epsilon_lasso, run.allowed_predictor, run.restricted_person, run.x,
                                            run.y, selected, best, error, run.estimate);
  if (sd.run_status.stop_program == 1) return false;
  if (selected <= 0) {
    stop_with({msg::cat(msg::error_head, "LASSO INTERACTION ANALYSIS FAILED TO FIND"),
               msg::cat(" A TUNING CONSTANT FOR TRAIT ", trait_name(run)), msg::terminated});
    return false;
  }
  if (error == 1) warn_about_lasso_fallback("LASSO INTERACTION ANALYSIS", run, k, selected, best);
  return true;
}

// The chosen terms, their design columns and member p-values, found by enumerating the
// candidates again. Returns false when the stage has stopped.
bool record_chosen_terms(MarkerScanRun& run, int32_t selected) {
  const int32_t people = cfg.people;
  run.x.deallocate();
  FArray<int32_t, 1> member;
  if (!allocate_or_report(run.membership, memory_words, true, selected) ||
      !allocate_or_report(run.x, memory_words, true, people, selected) ||
      !allocate_or_report(run.full_estimate, memory_words, true, selected) ||
      !allocate_or_report(run.loot_value, memory_words, true, selected) ||
      !allocate_or_report(run.permutation_interaction, memory_words, true, selected) ||
      !allocate_or_report(run.term_pvalue, memory_words, true, selected) ||
      !allocate_or_report(run.term_column, memory_words, true, people) ||
      !allocate_or_report(run.zx, memory_words, true, people, 2) ||
      !allocate_or_report(member, memory_words, true, static_cast<int64_t>(cfg.interaction_levels))) {
    sd.run_status.stop_program = 1;
    return false;
  }
  const NullModel null = null_model(run);

  interaction_term_type& grand = run.membership(1);
  grand.column = 1;
  grand.order = 1;
  grand.pvalue = -1.0;
  grand.member_name.allocate(1);
  grand.member_name(1) = "GRAND";
  for (int32_t i = 1; i <= people; ++i) run.x(i, 1) = 1.0;

  const std::string too_many = msg::cat(msg::error_head, "LASSO INTERACTION ANALYSIS FOUND MORE PREDICTORS THAN");
  const std::string too_few = msg::cat(msg::error_head, "LASSO INTERACTION ANALYSIS FOUND LESS PREDICTORS THAN");
  const std::string allowed = msg::cat(" ALLOWED FOR TRAIT ", trait_name(run));
  CandidateSubsets subsets(run.lasso_count - 1, member);
  subsets.next();  // the grand mean
  int32_t count = 1;
  for (int32_t q = 2; q <= cfg.parameters; ++q) {
    const int32_t size = subsets.next();
    // The search returns the terms it did not choose as exactly 0.
    if (run.estimate(q) == 0.0) continue;
    if (++count > selected) {
      stop_with({too_many, allowed, msg::terminated});
      return false;
    }
    interaction_term_type& term = run.membership(count);
    term.column = q;
    term.order = size;
    term.member_name.allocate(size);
    const std::span<const int32_t> members = subsets.members(size);
    for (int32_t i = 1; i <= size; ++i) term.member_name(i) = run.predictor_name_lasso(members[i - 1] + 1);
    analysis_support::create_products_of_predictors(people, members, run.working_set_predictor,
                                                    {run.term_column.data(), static_cast<std::size_t>(people)});
    std::copy_n(run.term_column.data(), people, run.x.ptr(1, count));
    if (size == 1) {
      term.pvalue = run.marginal_pvalue(run.active_lasso(run.permutation_lasso(members[0] + 1)));
    } else {
      term.pvalue = product_pvalue(run, null);
    }
  }
  if (count < selected) {
    stop_with({too_few, allowed, msg::terminated});
    return false;
  }
  return true;
}

void write_table(MarkerScanRun& run, int32_t selected, const FixedText<8>& status) {
  for (int32_t t = 1; t <= selected; ++t) run.term_pvalue(t) = run.membership(t).pvalue;
  tools::key_sort_reals(run.term_pvalue, run.permutation_interaction);
  write_interaction_heading(run.linear_model);
  const bool full_fit_failed = status == "FULL";
  for (int32_t r = 2; r <= selected; ++r) {
    const int32_t t = run.permutation_interaction(r);
    io::write_record(summary_unit,
                     interaction_row(run.membership(t), run.loot_value(t), run.full_estimate(t), full_fit_failed));
  }
}

}  // namespace

void run_lasso_interaction_analysis(rng_draws::WichmannHill& stream, MarkerScanRun& run, int32_t desired) {
  sd.run_status.cite_lasso_papers = 1;
  int32_t selected = 0;
  if (!search_candidates(stream, run, desired, selected)) return;
  if (!record_chosen_terms(run, selected)) return;

  FixedText<8> status;
  analysis_support::leave_one_out_tests(cfg.model, run.x, run.y, status, run.full_estimate, run.loot_value);
  if (status == "FULL") {
    msg::write(msg::Route::Standard,
               {msg::cat(msg::warning_head, "THE LASSO INTERACTION ANALYSIS COMPLETED SUCCESSFULLY, HOWEVER"),
                std::string_view(" THE REGRESSION ESTIMATES AND LEAVE-ONE-OUT INDICES COULD NOT BE COMPUTED.")});
  } else if (status == "PARTIAL") {
    msg::write(msg::Route::Standard,
               {msg::cat(msg::warning_head, "THE LASSO INTERACTION ANALYSIS COMPLETED SUCCESSFULLY, HOWEVER"),
                std::string_view(" THE LEAVE-ONE-OUT INDICES COULD NOT BE COMPUTED FOR SOME PREDICTORS.")});
  }
  write_table(run, selected, status);
  msg::write(msg::Route::ScreenIfVerbose, {std::string_view(" LASSO INTERACTION ANALYSIS COMPLETE.")});
  sd.run_status.finished_program = 1;
}

}  // namespace parlix::marker_scan_option
