/*
 * Turns the interaction keyword, level and base-set settings of the configuration into an
 * AnalysisPlan without touching the configuration. decide_analyses starts from the current
 * switches and overrides those the chosen kind dictates. Once the plan is known to have no fault,
 * adopt_plan writes the same switches back.
 */
#include "options/marker_scan/marker_scan_plan.h"

namespace parlix::marker_scan_option {
namespace {

using Fault = AnalysisPlan::Fault;

// The switches that the configuration and the plan hold under the same names.
template <class From, class To>
void copy_switches(const From& from, To& to) {
  // This runs in both directions, so a switch left out here would be neither read into the plan
  // nor written back.
  to.interaction_analysis = from.interaction_analysis;
  to.interaction_levels = from.interaction_levels;
  to.do_marginal_analysis = from.do_marginal_analysis;
  to.do_lasso_analysis = from.do_lasso_analysis;
  to.do_interaction_analysis = from.do_interaction_analysis;
}

void interaction_off(AnalysisPlan& plan) {
  plan.do_interaction_analysis = 0;
  plan.interaction_levels = 0;
}

void pairwise_on(AnalysisPlan& plan) {
  plan.do_interaction_analysis = 1;
  plan.interaction_levels = 2;
}

// The pairwise analysis on a base set of the best predictors: its kind decides which analyses
// must run first.
void base_set_from_best_predictors(const Constants& c, AnalysisPlan& plan) {
  // Set before the type is examined, so a plan with an unknown type already has these values
  // beside its fault.
  pairwise_on(plan);
  if (c.base_set_type == "LASSO") {
    plan.do_lasso_analysis = 1;
    plan.do_marginal_analysis = 1;
  } else if (c.base_set_type == "MARGINAL") {
    plan.do_marginal_analysis = 1;
  } else {
    plan.fault = Fault::unknown_base_set_type;
  }
}

}  // namespace

AnalysisPlan decide_analyses(const Constants& c) {
  AnalysisPlan plan;
  // A switch that no branch below sets keeps its configured value: "LASSO" with 3 levels stays at
  // 3, while "BASEBASE" with 3 becomes 2.
  copy_switches(c, plan);

  const FixedText<8>& kind = c.interaction_analysis;
  if (kind == "F" || kind == "FALSE" || kind == "N" || kind == "NO" || kind == "NONE" || kind == "NOT_SET") {
    plan.interaction_analysis = "NONE";
    interaction_off(plan);
  } else if (kind == "LASSO") {
    if (c.interaction_levels > 1) {
      plan.do_interaction_analysis = 1;
      plan.do_lasso_analysis = 1;
      plan.do_marginal_analysis = 1;
    } else {
      // A lasso or marginal flag that was already set still stands.
      interaction_off(plan);
    }
  } else if (kind == "BASE-ALL" || kind == "BASEBASE") {
    if (c.interaction_levels <= 1) {
      interaction_off(plan);
    } else if (c.base_predictors > 0) {
      pairwise_on(plan);
    } else if (c.base_set_size > 0) {
      base_set_from_best_predictors(c, plan);
    } else {
      interaction_off(plan);
    }
  } else {
    plan.fault = Fault::unknown_interaction_kind;
  }
  if (plan.fault != Fault::none) return plan;
  // The lasso starts from the marginal results.
  if (plan.do_lasso_analysis != 0) plan.do_marginal_analysis = 1;
  return plan;
}

// The fault is not examined or copied here, so the caller must check it first.
void adopt_plan(const AnalysisPlan& plan, Constants& c) { copy_switches(plan, c); }

}  // namespace parlix::marker_scan_option
