// Fixtures of the lasso interaction tests: a study whose lasso model is filled in by hand. The
// predictors of trait 1 are the grand mean and variables V1..Vm (predictor v + 1 is variable v),
// so their values are exact and no genotype is drawn; the trait is variable m + 1.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "options/marker_scan/marker_scan_run.h"
#include "probability/rng_draws.h"

namespace lasso_interaction_fixture {

using namespace parlix;
using parlix::marker_scan_option::MarkerScanRun;

// values[i][v]: person i + 1, variable v + 1; y: the trait. The lasso model is every predictor,
// its order (positions 2..) given by `order`, a list of variable numbers; each predictor's
// marginal p-value is 0.01 times its variable number.
inline void set_up(MarkerScanRun& run, const std::vector<std::vector<double>>& values, const std::vector<double>& y,
                   const std::vector<int32_t>& order, int32_t model) {
  const int32_t output_open = cfg.output_file_open;
  reset_constants();
  reset_shared_data();
  rng_draws::reset_rng_draws();
  cfg.output_file_open = output_open;
  cfg.verbose = 0;
  cfg.model = model;
  const auto n = static_cast<int32_t>(y.size());
  const auto m = static_cast<int32_t>(values[0].size());
  cfg.people = n;
  cfg.quantitative_traits = 1;
  sd.variable.allocate(m + 1);
  for (int32_t v = 1; v <= m; ++v) sd.variable(v).name = "V" + std::to_string(v);
  sd.variable(m + 1).name = "TRAIT";
  sd.person.allocate(n);
  for (int32_t i = 1; i <= n; ++i) {
    person_type& p = sd.person(i);
    p.typed_at_snps = 1;
    p.sex = cfg.female;
    p.variable_value.allocate(m + 1);
    for (int32_t v = 1; v <= m; ++v) p.variable_value(v) = values[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(v - 1)];
    p.variable_value(m + 1) = y[static_cast<std::size_t>(i - 1)];
  }
  sd.quantitative_trait.allocate(1);
  quantitative_trait_type& trait = sd.quantitative_trait(1);
  trait.predictors = m + 1;
  trait.variable = m + 1;
  trait.predictor_name.allocate(m + 1);
  trait.source.allocate(m + 1);
  trait.predictor_name(1) = "GRAND";
  for (int32_t v = 1; v <= m; ++v) trait.source(v + 1) = v;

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
