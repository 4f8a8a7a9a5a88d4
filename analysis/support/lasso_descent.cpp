/*
 * Fits penalised linear or logistic regressions by visiting one predictor at a time. Each public
 * function builds a Fit, has its LassoColumns prepared, and hands both to descend, which does the
 * iteration. There a column is fetched, a visit rule returns the new estimate, and the same call
 * updates the residuals or linear predictors that the next visit reads. Group sums of squares are
 * carried along in the same way, so estimates, sums and residuals must change together.
 * Preparation has to come first, because the predictor count is taken from the columns.
 */
#include "support/lasso_descent.h"

#include <cmath>
#include <span>
#include <string_view>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "support/lasso_columns.h"
#include "support/lasso_updates.h"

namespace parlix::analysis_support {

namespace {

constexpr std::string_view lasso_words = "LASSO";
constexpr std::string_view interaction_words = "LASSO INTERACTION";

// Where a predictor's penalties come from: the trait's records, or the interaction analysis' one
// L1 penalty with predictor 1 free.
struct Penalties {
  bool interaction = false;
  int32_t p0 = 0;
  double lambda_l1 = 0.0;
  double lambda_group = 0.0;

  const predictor_group_type& group(int64_t j) const { return lasso_predictor_group(j, p0); }
  int64_t slot(int64_t j) const { return lasso_group_slot(j, p0); }
  double weight(int64_t j) const { return lasso_predictor_weight(j, p0); }
  // Divides the common penalty by the predictor's weight: lambda_l1 6 with weight 2 gives 3.
  // Weight 0 is tested first, so it yields no penalty instead of a division by zero.
  double l1(int64_t j) const {
    if (interaction) return j == 1 ? 0.0 : lambda_l1;
    const double w = weight(j);
    return w > 0.0 ? lambda_l1 / w : 0.0;
  }
  double l2(int64_t j) const {
    if (interaction) return 0.0;
    const double w = group(j).weight;
    return w > 0.0 ? lambda_group / w : 0.0;
  }
};

// Holds references to the caller's arrays, so these must outlive the fit; estimate is both the
// starting point and the result, and is changed in place.
struct Fit {
  int32_t selection_limit;
  int32_t warm_start;
  double eps;
  bool linear;
  Penalties penalties;
  const FArray<int32_t, 1>* retained;  // null for the interaction analysis
  const FArray<bool, 1>& predictor_filter;
  const FArray<double, 1>& y;
  FArray<double, 1>& estimate;
  LassoColumns columns;
};

// True when every member of predictor j's group is above eps. Members outside the fit's
// predictors count as not selected.
bool group_fully_selected(const Fit& f, int64_t j, int64_t p) {
  // SNP groups chain their members by SNP number, which needs p0 added to become a predictor
  // number; named predictors are chained by predictor number already. A link of 0 ends the chain.
  const int32_t p0 = f.penalties.p0;
  const bool snp = j > p0;
  int64_t m = f.penalties.group(j).first_member;
  while (m != 0) {
    const int64_t predictor = snp ? p0 + m : m;
    if (predictor > p || !(std::abs(f.estimate(predictor)) > f.eps)) return false;
    m = snp ? sd.snp_locus(m).next_in_group : sd.non_snp_predictor(m).next_in_group;
  }
  return true;
}

// The descent proper; false when the run stopped (allocation failure or a stop in a fetch).
bool descend(Fit& f, std::string_view words, int32_t& selected, int32_t& largest_group) {
  const int64_t n = f.y.size();
  const int64_t p = f.columns.predictors();
  const bool interaction = f.penalties.interaction;
  const bool filtered = f.predictor_filter.size() > 0;
  const double eps = f.eps;

  FArray<int32_t, 1> current_active;
  FArray<double, 1> group_l2, previous_estimate, residual, inner_product, probability;
  auto allocate = [&](auto& array, int64_t size) {
    // Every allocation comes before the first write to estimate, so a failure here leaves the
    // caller's estimates untouched. The warm start adds to group_l2 and inner_product with +=, so
    // both rely on starting at zero.
    if (allocate_or_report(array, words, true, size)) return true;
    sd.run_status.stop_program = 1;
    return false;
  };
  if (!allocate(current_active, p) || !allocate(previous_estimate, p)) return false;
  if (!interaction && !allocate(group_l2, static_cast<int64_t>(cfg.non_snp_groups) + cfg.snp_groups)) return false;
  if (f.linear) {
    if (!allocate(residual, n)) return false;
    for (int64_t i = 1; i <= n; ++i) residual(i) = f.y(i);
  } else if (!allocate(inner_product, n) || !allocate(probability, n)) {
    return false;
  }
  const auto persons = static_cast<std::size_t>(n);
  // Only one model's work arrays are allocated; the other model's views get length 0 so that
  // nothing can index them.
  std::span<double> residual_view{residual.data(), f.linear ? persons : 0};
  LassoLogisticState logistic{{f.y.data(), persons},
                              {inner_product.data(), f.linear ? 0 : persons},
                              {probability.data(), f.linear ? 0 : persons},
                              f.columns.excluded()};

  auto eligible = [&](int64_t j) { return !filtered || f.predictor_filter(j) != 0; };
  auto retained = [&](int64_t j) { return f.retained != nullptr && (*f.retained)(j) != 0; };
  std::span<const double> z;

  // Starting estimates; the intercept's is taken to the columns as measured (LassoColumns).
  if (f.warm_start != 0) {
    // Must precede the loop below, which folds estimate(1) into the residuals or linear
    // predictors.
    if (p >= 1) f.estimate(1) = f.columns.intercept_to_origins(f.estimate);
    for (int64_t j = 1; j <= p; ++j) {
      const double b = f.estimate(j);
      // Added before the eligibility test: a filtered predictor's warm-start value counts in its
      // group's norm although its column never enters the fit.
      if (!interaction) group_l2(f.penalties.slot(j)) += b * b;
      if (!eligible(j)) continue;
      if (!f.columns.column(j, z)) return false;
      for (std::size_t i = 0; i < persons; ++i) {
        if (f.linear) residual(i + 1) -= z[i] * b;
        else inner_product(i + 1) += z[i] * b;
      }
    }
  } else {
    for (int64_t j = 1; j <= p; ++j) f.estimate(j) = 0.0;
  }
  // The first Newton step of a logistic visit reads the cached probabilities, so they must match
  // inner_product before any visit.
  if (!f.linear) refresh_case_probabilities(logistic);

  // Initial active set: the predictors above eps of a warm start, else every eligible one.
  bool any_above = false;
  // A warm start with nothing above eps leaves any_above false and so begins with all eligible
  // predictors, like a cold start.
  if (f.warm_start != 0)
    for (int64_t j = 1; j <= p && !any_above; ++j) any_above = std::abs(f.estimate(j)) > eps;
  for (int64_t j = 1; j <= p; ++j)
    current_active(j) = (!any_above || std::abs(f.estimate(j)) > eps) && eligible(j) ? 1 : 0;
  if (interaction && p >= 1) current_active(1) = 1;

  for (int32_t sweep = 1; sweep <= lasso_max_sweeps; ++sweep) {
    // This copy serves twice: as the b0 of each visit and as the base for the sweep's change.
    for (int64_t j = 1; j <= p; ++j) previous_estimate(j) = f.estimate(j);
    // Reset each sweep, so a group that has since lost a member does not keep its earlier size.
    if (!interaction) largest_group = cfg.largest_retained_group_size;

    for (int64_t j = 1; j <= p; ++j) {
      if (retained(j)) current_active(j) = 1;
      else if (current_active(j) != 1) continue;
      const double lam = f.penalties.l1(j);
      const double gam = f.penalties.l2(j);
      double unused_sum = 0.0;
      // group_l2 is not allocated for the interaction analysis, so a local stands in. The logistic
      // visit may still write to it, but with gam 0 it has no effect on the estimate.
      double& group_sum = interaction ? unused_sum : group_l2(f.penalties.slot(j));
      if (!f.columns.column(j, z)) return false;
      const double b0 = previous_estimate(j);
      double b;
      if (f.linear && interaction) b = lasso_linear_plain_visit(b0, lam, z, residual_view);
      else if (f.linear) b = lasso_linear_visit(b0, lam, gam, eps, group_sum, z, residual_view);
      else b = lasso_logistic_visit(b0, lam, gam, eps, group_sum, z, logistic);
      f.estimate(j) = b;
      if (interaction) continue;
      const int32_t size = f.penalties.group(j).size;
      // The cheap tests run first, because the full check walks the group. In a group of three
      // starting from zero, the first two visits fail it while the third estimate is still 0; the
      // third visit can pass.
      if (f.penalties.lambda_group > eps && largest_group < size && std::abs(b) > eps && std::abs(group_sum) > eps) {
        if (f.penalties.group(j).weight < eps || group_fully_selected(f, j, p)) largest_group = size;
      }
    }

    selected = 0;
    double change = 0.0;
    for (int64_t j = 1; j <= p; ++j) {
      // A predictor outside the fit (filtered) keeps a warm-start value but is not selected.
      if ((std::abs(f.estimate(j)) > eps && eligible(j)) || retained(j)) ++selected;
      // Squared changes are summed, not averaged: moves of 0.01 and 0.02 give 0.0005, which
      // converges at eps 0.001 but not at 0.0001.
      const double d = f.estimate(j) - previous_estimate(j);
      change += d * d;
    }
    if (interaction && p >= 1 && !(std::abs(f.estimate(1)) > eps)) ++selected;
    const bool converged = change < eps;

    bool full = true;
    for (int64_t j = 1; j <= p && full; ++j) full = current_active(j) == (eligible(j) ? 1 : 0);
    // Convergence ends the fit only after a sweep whose active set equals the eligible set. An
    // unconverged full sweep narrows the set to the selected predictors; a converged narrow sweep
    // reopens it, so that predictors left at zero are tried again. An unconverged narrow sweep
    // repeats with the same set.
    if (full) {
      if (converged) break;
      for (int64_t j = 1; j <= p; ++j)
        current_active(j) = (std::abs(f.estimate(j)) > eps || retained(j)) && eligible(j) ? 1 : 0;
      if (interaction && p >= 1) current_active(1) = 1;
    } else if (converged) {
      for (int64_t j = 1; j <= p; ++j) current_active(j) = eligible(j) ? 1 : 0;
      if (interaction && p >= 1) current_active(1) = 1;
    }
    // Going over the limit ends the descent without waiting for convergence; selected keeps the
    // excess count, which lets the caller recognise this case.
    if (selected > f.selection_limit) break;
  }

  // Small estimates are cleared before the intercept is converted back, since that conversion
  // reads the whole estimate vector. The converted intercept is a new value and is therefore held
  // against eps again.
  for (int64_t j = 1; j <= p; ++j)
    if (!(std::abs(f.estimate(j)) > eps)) f.estimate(j) = 0.0;
  if (p >= 1) {
    f.estimate(1) = f.columns.intercept_from_origins(f.estimate);
    if (!(std::abs(f.estimate(1)) > eps)) f.estimate(1) = 0.0;
  }
  return true;
}

}  // namespace

void lasso_penalized_regression(rng_draws::WichmannHill& stream, int32_t selection_limit, int32_t trait,
                                int32_t warm_start, double lambda_group, double lambda_l1, double eps,
                                const FArray<int32_t, 1>& snp_model, const FArray<int32_t, 1>& retained_in_model,
                                const FArray<bool, 1>& predictor_filter, const FArray<bool, 1>& response_filter,
                                const FArray<double, 2>& x, const FArray<double, 1>& y, int32_t& selected,
                                int32_t& largest_group, FArray<double, 1>& estimate) {
  Fit f{selection_limit, warm_start, eps, cfg.model == 1,
        Penalties{false, 0, lambda_l1, lambda_group}, &retained_in_model, predictor_filter, y, estimate, {}};
  if (!f.columns.prepare(stream, trait, snp_model, predictor_filter, response_filter, x, y, lasso_words)) return;
  // P0 is known only after preparation and must be set before descend, where it separates named
  // predictors from SNPs in every penalty and group lookup.
  f.penalties.p0 = f.columns.named_predictors();
  // Working on copies keeps the caller's counts unchanged when descend returns false.
  int32_t new_selected = selected;
  int32_t new_largest = largest_group;
  if (!descend(f, lasso_words, new_selected, new_largest)) return;
  selected = new_selected;
  largest_group = new_largest;
}

void lasso_penalized_regression_nw(int32_t selection_limit, int32_t warm_start, double lambda, double eps,
                                   const FArray<bool, 1>& predictor_filter, const FArray<bool, 1>& response_filter,
                                   const FArray<double, 2>& x, const FArray<double, 1>& y, int32_t& selected,
                                   FArray<double, 1>& estimate) {
  Fit f{selection_limit, warm_start, eps, cfg.model == 1,
        Penalties{true, 0, lambda, 0.0}, nullptr, predictor_filter, y, estimate, {}};
  if (!f.columns.prepare_design(response_filter, x, y.size(), interaction_words)) return;
  int32_t new_selected = selected;
  // Needed only to fill the argument: descend leaves it alone when interaction is set.
  int32_t unused_largest = 0;
  if (!descend(f, interaction_words, new_selected, unused_largest)) return;
  selected = new_selected;
}

}  // namespace parlix::analysis_support
