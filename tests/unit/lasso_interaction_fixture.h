// Fixtures of the lasso interaction tests: a study whose lasso model is filled in by hand. The
// predictors of trait 1 are the grand mean and variables V1..Vm (predictor v + 1 is variable v),
// so their values are exact and no genotype is drawn; the trait is variable m + 1.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "options/marker_scan/marker_scan_run.h"
#include "probability/rng_draws.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace lasso_interaction_fixture {

using namespace parlix;
using parlix::marker_scan_option::MarkerScanRun;

// values[i][v]: person i + 1, variable v + 1; y: the trait. The lasso model is every predictor,
// its order (positions 2..) given by `order`, a list of variable numbers; each predictor's
// marginal p-value is 0.01 times its variable number.
inline void set_up(MarkerScanRun& run, const std::vector<std::vector<double>>& values, const std::vector<double>& y,
                   const std::vector<int32_t>& order, int32_t model) {
  testing_support::fresh_configuration();
  cfg.model = model;
  const auto n = static_cast<int32_t>(y.size());
  const auto m = static_cast<int32_t>(values[0].size());
  std::vector<testing_support::Person> persons =
      testing_support::unrelated(std::string(static_cast<std::size_t>(n), 'F'));
  for (std::size_t i = 0; i < persons.size(); ++i) {
    persons[i].values = values[i];
    persons[i].values.push_back(y[i]);
  }
  std::vector<testing_support::Variable> variables = testing_support::variables(m);
  variables.push_back({"TRAIT"});
  testing_support::Trait trait{m + 1, {{"GRAND"}}};
  for (int32_t v = 1; v <= m; ++v) trait.predictors.push_back({"", v});
  testing_support::build_study({.variables = variables, .persons = persons, .traits = {trait}});

  run = MarkerScanRun{};
  run.linear_model = model == 1 ? 1 : 0;
  run.only_observed = 0;
  run.trait_variable = m + 1;
  run.non_snp_predictor_count = m + 1;
  run.candidate_predictor_count = m + 1;
  run.y.allocate(n);
  double sum = 0.0;
  for (int32_t i = 1; i <= n; ++i) sum += run.y(i) = y[static_cast<std::size_t>(i - 1)];
  run.trait_mean = sum / n;
  if (model != 1) run.trait_log_odds = std::log(run.trait_mean / (1.0 - run.trait_mean));
  run.snp_model.allocate(m + 1);
  run.marginal_pvalue.allocate(m + 1);
  for (int32_t v = 1; v <= m; ++v) run.marginal_pvalue(v + 1) = 0.01 * v;
  const auto lasso = static_cast<int32_t>(order.size()) + 1;
  run.lasso_count = lasso;
  run.active_lasso.allocate(lasso);
  run.permutation_lasso.allocate(lasso);
  run.predictor_name_lasso.allocate(lasso);
  run.active_lasso(1) = 1;
  run.permutation_lasso(1) = 1;
  run.predictor_name_lasso(1) = "Grand Mean";
  // active_lasso holds the predictors ascending; permutation_lasso puts them in `order`.
  std::vector<int32_t> sorted(order);
  std::sort(sorted.begin(), sorted.end());
  for (int32_t j = 2; j <= lasso; ++j) run.active_lasso(j) = sorted[static_cast<std::size_t>(j - 2)] + 1;
  for (int32_t i = 2; i <= lasso; ++i) {
    const int32_t v = order[static_cast<std::size_t>(i - 2)];
    const auto at = std::find(sorted.begin(), sorted.end(), v) - sorted.begin();
    run.permutation_lasso(i) = static_cast<int32_t>(at) + 2;
    run.predictor_name_lasso(i) = "V" + std::to_string(v);
  }
}

}  // namespace lasso_interaction_fixture
