/*
 * Tests predictors of a linear or logistic model by how much worse the model does without them.
 * logistic_score_test fits nothing: it accumulates the score and information at the coefficients
 * given and solves one linear system. leave_one_out_tests fits the full model first, then refits
 * without each predictor after the first and turns the change in residual sum of squares or
 * log-likelihood into a p-value. It reorders the columns of the caller's x around every refit, so
 * x must not be read elsewhere during the call.
 */
#include "support/predictor_tests.h"

#include <cmath>
#include <limits>

#include "host/core/linear_algebra.h"
#include "host/core/tools.h"
#include "probability/prob_dists.h"
#include "support/regression.h"

namespace parlix::analysis_support {

void logistic_score_test(int32_t n, int32_t p, const FArray<double, 2>& x, const FArray<double, 1>& y,
                         const FArray<double, 1>& beta, double& statistic, int32_t& error, RegressionWorkspace& work) {
  error = 0;
  work.size_for(p);
  // The statistic is the same in any basis of the design: it is taken in the predictors' frame.
  const FMatrixView<const double> z = work.frame_design({x.data(), x.size(1), p}, n);
  FArray<double, 1>& gamma = work.coefficients;
  work.frame.to_frame(beta, gamma);
  FArray<double, 1>& score = work.right;
  FArray<double, 2>& information = work.matrix;
  // The workspace may still hold an earlier fit, and both arrays are built up with +=.
  score.fill(0.0);
  information.fill(0.0);
  for (int32_t i = 1; i <= n; ++i) {
    double eta = 0.0;
    for (int32_t k = 1; k <= p; ++k) eta += z(i, k) * gamma(k);
    const double e = std::exp(eta);
    // exp overflows for eta above about 709, and inf / inf then makes pi not a number, which
    // spreads into the score and the information.
    const double pi = e / (1.0 + e);
    const double r = y(i) - pi;
    const double w = pi * (1.0 - pi);
    for (int32_t k = 1; k <= p; ++k) {
      score(k) += z(i, k) * r;
      for (int32_t l = 1; l <= p; ++l) information(k, l) += w * z(i, k) * z(i, l);
    }
  }
  // A score or information that overflowed is refused by the solve.
  FArray<double, 1>& d = work.solution;
  linear_algebra::symmetric_solve(information, score, d, error);
  if (error != 0) return;
  double value = 0.0;
  // d is the information's inverse times the score, so this sum is the quadratic form; it needs
  // the score unchanged by the solve.
  for (int32_t k = 1; k <= p; ++k) value += d(k) * score(k);
  // A finite solution may still give a quadratic form beyond the range of doubles.
  if (!std::isfinite(value)) {
    error = linear_algebra::error_not_finite;
    return;
  }
  statistic = value;
}

void logistic_score_test(int32_t n, int32_t p, const FArray<double, 2>& x, const FArray<double, 1>& y,
                         const FArray<double, 1>& beta, double& statistic, int32_t& error) {
  RegressionWorkspace work;
  logistic_score_test(n, p, x, y, beta, statistic, error, work);
}

double one_predictor_f_statistic(double df, double total, double explained, double rss) {
  // Written as a negation so that a total that is not a number also gives 0.
  if (df <= 0.0 || !(total > 0.0)) return 0.0;
  if (!(rss > 0.0)) return std::numeric_limits<double>::infinity();
  return df * explained / rss;
}

double one_predictor_f_pvalue(double df, double f_statistic) {
  if (df <= 0.0 || f_statistic == 0.0) return 1.0;
  if (std::isinf(f_statistic)) return 0.0;
  return prob_dists::fdist_tail(1.0, df, f_statistic);
}

namespace {

// Exchanges columns i and p of x, row by row.
void exchange_columns(FArray<double, 2>& x, int64_t i, int64_t p) {
  for (int64_t row = 1; row <= x.size(1); ++row) tools::swap_reals(x(row, i), x(row, p));
}

}  // namespace

void leave_one_out_tests(int32_t model, FArray<double, 2>& x, const FArray<double, 1>& y, FixedText<8>& status,
                         FArray<double, 1>& estimate, FArray<double, 1>& pvalue) {
  const int64_t n = y.size();
  const int64_t p = x.size(2);
  status = "NONE    ";
  FArray<double, 1> working(p);
  FArray<double, 1> residual(n);
  double full = 0.0;  // RSS or log-likelihood of the full model
  // Starts as a failure, so that a model other than 1 or 2, which runs neither fit, takes the
  // branch for a failed full fit.
  int32_t error = 1;
  if (model == 1) multiple_linear_regression(x, y, working, residual, full, error);
  if (model == 2) multiple_logistic_regression(x, y, working, residual, full, error);
  if (error != 0) {
    status = "FULL    ";
    for (int64_t i = 1; i <= p; ++i) {
      estimate(i) = 0.0;
      pvalue(i) = -1.0;
    }
    return;
  }
  for (int64_t i = 1; i <= p; ++i) estimate(i) = working(i);
  pvalue(1) = 0.0;
  // The leading p - 1 columns of x: with column i exchanged for column p, the model without
  // predictor i.
  const FMatrixView<const double> reduced(x.data(), x.size(1), p - 1);
  RegressionWorkspace reduced_work;
  const double df = static_cast<double>(n - p);
  for (int64_t i = 2; i <= p; ++i) {
    // With p = 4 and i = 2 the refit sees columns 1, 4, 3. Column p already lies outside the view
    // and needs no exchange.
    if (i < p) exchange_columns(x, i, p);
    // The logistic fit starts from what working holds, which is otherwise the result of the
    // previous fit.
    for (int64_t k = 1; k <= p; ++k) working(k) = 0.0;
    double fit = 0.0;
    bool converged = true;
    if (model == 1) multiple_linear_regression(reduced, y, working, residual, fit, error, reduced_work);
    else multiple_logistic_regression(reduced, y, working, residual, fit, error, reduced_work, &converged);
    // Restored before the outcome is looked at, so that the continue below cannot leave x out of
    // order.
    if (i < p) exchange_columns(x, i, p);
    if (error != 0 || !converged) {
      status = "PARTIAL ";
      pvalue(i) = 1.0;
      continue;
    }
    // Here fit is the residual sum of squares without predictor i. With df = 8, fit = 30 and full
    // = 20 the statistic is 8 * 10 / 20 = 4.
    if (model == 1) pvalue(i) = one_predictor_f_pvalue(df, one_predictor_f_statistic(df, fit, fit - full, full));
    else pvalue(i) = prob_dists::chisquare_tail(2.0 * (full - fit), 1);
  }
}

}  // namespace parlix::analysis_support
