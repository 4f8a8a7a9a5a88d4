// One coordinate visit of the lasso descent: the estimate of one predictor is replaced by the
// minimiser (linear fit without group penalty) or a Newton approximation of the minimiser of the
// penalised criterion in that coordinate, all other estimates held fixed, and the residuals (linear)
// or linear predictors (logistic) are brought up to date.
//
// Common inputs: b0 the predictor's estimate at the start of the sweep, lam its L1 penalty, gam the
// group penalty of its group (both 0 when unpenalised), eps the zero threshold and tolerance, and
// group_sum the group's sum of squared current estimates, which every rule but the interaction
// analysis' plain visit keeps up to date (never below 0). z is the predictor's column, 0 for every excluded person.
#pragma once

#include <cstdint>
#include <span>

namespace parlix::analysis_support {

// Linear predictors beyond +-lasso_big give a probability of exactly 1 or 0.
inline constexpr double lasso_big = 50.0;

// The probability of being a case at linear predictor t: 0 below -50, 1 above 50, else
// exp(t) / (exp(t) + 1).
double lasso_case_probability(double t);

// Plain linear rule: the unpenalised step b0 - g/a soft-thresholded at lam/a, with a = sum z^2 and
// g = -sum z r. A column of zeros (a = 0) gives 0.
double lasso_linear_plain_step(double b0, double lam, double a, double g);

// Linear group rule: up to 10 Newton steps from b0 with sign-preserving clamps, g0 = -sum z r at b0.
// A column of zeros (a = 0) gives 0, with the group sum lowered by b0 squared.
double lasso_linear_group_step(double b0, double lam, double gam, double eps, double a, double g0,
                               double& group_sum);

// A linear visit: the plain rule when eps > gam, else the group rule; residual(i) += z(i) (b0 - b).
// Returns the new estimate b.
double lasso_linear_visit(double b0, double lam, double gam, double eps, double& group_sum, std::span<const double> z,
                          std::span<double> residual);
// A linear visit by the plain rule whatever the penalties (the interaction analysis' fit).
double lasso_linear_plain_visit(double b0, double lam, std::span<const double> z, std::span<double> residual);

// What a logistic visit reads and keeps per person: the response (0 or 1), the linear predictor of
// each person, the cached probability lasso_case_probability(inner_product(i)) of each person, and
// the exclusion flags (empty = nobody excluded; excluded persons enter no sum).
struct LassoLogisticState {
  std::span<const double> y;
  std::span<double> inner_product;
  std::span<double> probability;
  std::span<const uint8_t> excluded;
};

// Recomputes every cached probability from the linear predictors.
void refresh_case_probabilities(LassoLogisticState& state);

// A logistic visit: up to 10 Newton steps from b0 on the penalised log-likelihood with
// sign-preserving clamps; the first step reads the cached probabilities. When the curvature h is 0
// (every probability saturated, or a column of zeros) no step is made and the visit ends. Then
// inner_product(i) += z(i) (b - b0) and the cached probabilities follow. Returns b.
double lasso_logistic_visit(double b0, double lam, double gam, double eps, double& group_sum,
                            std::span<const double> z, LassoLogisticState& state);

}  // namespace parlix::analysis_support
