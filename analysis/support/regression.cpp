/*
 * Fits linear and logistic regressions by solving normal equations or by Newton steps. The
 * multiple fitters share one path: size the workspace, express the design in its frame, build a
 * matrix and right-hand side, solve, and take the coefficients back to the caller's units. The
 * simple fitters need only sums over the observations and use no workspace. Each multiple fit
 * overwrites the workspace it is given, so one workspace must not serve two fits at once, and what
 * it holds lasts only until the next.
 */
#include "support/regression.h"

#include <algorithm>
#include <cmath>

#include "host/core/linear_algebra.h"

namespace parlix::analysis_support {

namespace {

FMatrixView<const double> whole(const FArray<double, 2>& x) { return {x.data(), x.size(1), x.size(2)}; }

// The probability of being a case for observation j, with its linear predictor clamped to
// [-20, 20].
double clamped_case_probability(FMatrixView<const double> x, int64_t j, const FArray<double, 1>& beta) {
  double eta = 0.0;
  for (int64_t k = 1; k <= x.size(2); ++k) eta += x(j, k) * beta(k);
  // At the limits pi is about 2e-9 away from 0 or 1, so both logarithms in log_likelihood_term
  // stay finite, at about -20 or higher.
  eta = std::clamp(eta, -20.0, 20.0);
  const double e = std::exp(eta);
  return e / (e + 1.0);
}

double log_likelihood_term(double y, double pi) { return y > 0.0 ? std::log(pi) : std::log(1.0 - pi); }

}  // namespace

void RegressionWorkspace::size_for(int64_t p) {
  // The vectors and the matrix are always allocated together here, so the length of right stands
  // for the size of them all.
  if (matrix.allocated() && right.size() == p) return;
  matrix.allocate(p, p);
  right.allocate(p);
  solution.allocate(p);
  start.allocate(p);
  row.allocate(p);
  coefficients.allocate(p);
}

FMatrixView<const double> RegressionWorkspace::frame_design(FMatrixView<const double> x, int64_t n) {
  // The measuring must come first: design_in_frame uses it, and so do the callers' later to_frame
  // and from_frame. The view returned points into design and is overwritten by the next call.
  frame.measure(x, n);
  frame.design_in_frame(x, n, design);
  return whole(design);
}

void multiple_linear_regression(FMatrixView<const double> x, const FArray<double, 1>& y, FArray<double, 1>& beta,
                                FArray<double, 1>& residual, double& rss, int32_t& error, RegressionWorkspace& work) {
  const int64_t n = y.size();
  const int64_t p = x.size(2);
  error = 0;
  // Gives every failure the same zero outputs; it touches only the caller's arrays, so it also
  // works before the workspace is sized.
  auto clear = [&] {
    for (int64_t k = 1; k <= p; ++k) beta(k) = 0.0;
    for (int64_t j = 1; j <= n; ++j) residual(j) = 0.0;
    rss = 0.0;
  };
  // n equal to p is let through: the fit can then pass through every observation, leaving no
  // residual degrees of freedom.
  if (n < p) {
    error = 1;
    clear();
    return;
  }
  work.size_for(p);
  const FMatrixView<const double> z = work.frame_design(x, n);
  // Right-hand side z'y and the lower triangle of z'z.
  FArray<double, 2>& a = work.matrix;
  FArray<double, 1>& b = work.right;
  FArray<double, 1>& gamma = work.solution;
  a.fill(0.0);
  b.fill(0.0);
  for (int64_t i = 1; i <= p; ++i) {
    for (int64_t j = 1; j <= n; ++j) b(i) += y(j) * z(j, i);
    // k stops at i, so entries above the diagonal stay 0.
    for (int64_t k = 1; k <= i; ++k)
      for (int64_t j = 1; j <= n; ++j) a(i, k) += z(j, i) * z(j, k);
  }
  linear_algebra::symmetric_solve(a, b, gamma, error);
  if (error != 0) {
    clear();
    return;
  }
  work.frame.from_frame(gamma, beta);
  rss = 0.0;
  for (int64_t j = 1; j <= n; ++j) {
    double fitted = 0.0;
    // Fitted from z and gamma rather than x and beta: the values agree in exact arithmetic, but a
    // predictor far from zero would lose digits in large terms that cancel.
    for (int64_t k = 1; k <= p; ++k) fitted += z(j, k) * gamma(k);
    residual(j) = y(j) - fitted;
    rss += residual(j) * residual(j);
  }
}

void multiple_linear_regression(FMatrixView<const double> x, const FArray<double, 1>& y, FArray<double, 1>& beta,
                                FArray<double, 1>& residual, double& rss, int32_t& error) {
  RegressionWorkspace work;
  multiple_linear_regression(x, y, beta, residual, rss, error, work);
}

void multiple_linear_regression(const FArray<double, 2>& x, const FArray<double, 1>& y, FArray<double, 1>& beta,
                                FArray<double, 1>& residual, double& rss, int32_t& error) {
  multiple_linear_regression(whole(x), y, beta, residual, rss, error);
}

void multiple_logistic_regression(FMatrixView<const double> x, const FArray<double, 1>& y, FArray<double, 1>& beta,
                                  FArray<double, 1>& residual, double& loglikelihood, int32_t& error,
                                  RegressionWorkspace& work, bool* converged) {
  // Set before any work, so that each way out except the stopping rule leaves it false.
  if (converged != nullptr) *converged = false;
  const int64_t n = y.size();
  const int64_t p = x.size(2);
  work.size_for(p);
  const FMatrixView<const double> z = work.frame_design(x, n);
  FArray<double, 1>& gamma = work.coefficients;  // beta in the frame
  // Must follow frame_design, which measures the frame used here. Newton then runs wholly on
  // gamma, and beta is not written until the end or a refused solve.
  work.frame.to_frame(beta, gamma);
  FArray<double, 2>& information = work.matrix;  // its lower triangle, which the solve reads
  FArray<double, 1>& score = work.right;
  FArray<double, 1>& step = work.solution;
  FArray<double, 1>& start = work.start;  // gamma before the step, restored exactly when every trial fails
  FArray<double, 1>& row = work.row;
  error = 0;
  for (int iteration = 1; iteration <= 10; ++iteration) {
    information.fill(0.0);
    score.fill(0.0);
    // Log-likelihood at gamma before the step, the value each trial has to beat.
    double l0 = 0.0;
    for (int64_t j = 1; j <= n; ++j) {
      const double pi = clamped_case_probability(z, j, gamma);
      residual(j) = y(j) - pi;
      l0 += log_likelihood_term(y(j), pi);
      for (int64_t k = 1; k <= p; ++k) {
        row(k) = z(j, k);
        score(k) += row(k) * residual(j);
      }
      const double weight = pi * (1.0 - pi);
      for (int64_t l = 1; l <= p; ++l)
        for (int64_t k = l; k <= p; ++k) information(k, l) += weight * (row(k) * row(l));
    }
    linear_algebra::symmetric_solve(information, score, step, error);
    if (error != 0) {
      for (int64_t k = 1; k <= p; ++k) beta(k) = 0.0;
      for (int64_t j = 1; j <= n; ++j) residual(j) = 0.0;
      loglikelihood = 0.0;
      return;
    }
    // Step halving: up to four trials of the step, each half the last.
    for (int64_t k = 1; k <= p; ++k) start(k) = gamma(k);
    for (int trial = 1; trial <= 4; ++trial) {
      for (int64_t k = 1; k <= p; ++k) gamma(k) = start(k) + step(k);
      loglikelihood = 0.0;
      for (int64_t j = 1; j <= n; ++j) {
        const double pi = clamped_case_probability(z, j, gamma);
        residual(j) = y(j) - pi;
        loglikelihood += log_likelihood_term(y(j), pi);
      }
      // Leaves gamma, residual and loglikelihood all belonging to the accepted trial. An equal
      // value is not accepted.
      if (loglikelihood > l0) break;
      for (int64_t k = 1; k <= p; ++k) {
        gamma(k) = start(k);
        step(k) *= 0.5;
      }
    }
    // The size of the change counts, not its sign, so an iteration whose four trials all failed
    // also ends the fit when the last of them came within 1e-5 of l0.
    if (iteration >= 2 && std::abs(loglikelihood - l0) <= 1e-5) {
      if (converged != nullptr) *converged = true;
      break;
    }
  }
  // Reached from the stopping rule and from the iteration cap alike.
  work.frame.from_frame(gamma, beta);
}

void multiple_logistic_regression(FMatrixView<const double> x, const FArray<double, 1>& y, FArray<double, 1>& beta,
                                  FArray<double, 1>& residual, double& loglikelihood, int32_t& error) {
  RegressionWorkspace work;
  multiple_logistic_regression(x, y, beta, residual, loglikelihood, error, work);
}

void multiple_logistic_regression(const FArray<double, 2>& x, const FArray<double, 1>& y, FArray<double, 1>& beta,
                                  FArray<double, 1>& residual, double& loglikelihood, int32_t& error) {
  multiple_logistic_regression(whole(x), y, beta, residual, loglikelihood, error);
}

void simple_linear_regression(int32_t n, const FArray<double, 1>& x, const FArray<double, 1>& y, double& intercept,
                              double& rss, double& slope, double& se) {
  double sum = 0.0;
  for (int32_t j = 1; j <= n; ++j) sum += x(j);
  const double xbar = sum / n;
  double sxx = 0.0;
  double sxy = 0.0;
  for (int32_t j = 1; j <= n; ++j) {
    const double d = x(j) - xbar;
    sxx += d * d;
    // y needs no centring, because the deviations d sum to zero.
    sxy += y(j) * d;
  }
  slope = sxx > 0.0 ? sxy / sxx : 0.0;
  // For x = 1, 2, 3 and y = 2, 4, 9 the mean 5 is passed in; sxx = 2 and sxy = 7 give slope 3.5
  // and intercept 5 - 3.5 * 2 = -2.
  intercept -= slope * xbar;
  rss = 0.0;
  for (int32_t j = 1; j <= n; ++j) {
    const double r = y(j) - intercept - slope * x(j);
    rss += r * r;
  }
  // In that example rss = 1.5, so se = sqrt(1.5 / (1 * 2)), about 0.87. The test on n keeps the
  // divisor above 0.
  se = sxx > 0.0 && n > 2 ? std::sqrt(rss / ((n - 2) * sxx)) : 0.0;
}

void simple_logistic_regression(int32_t n, const FArray<double, 1>& x, const FArray<double, 1>& y,
                                double& intercept, double& loglikelihood, double& slope, double& se, int32_t& error) {
  const Measure measure = one_predictor_measure({x.data(), static_cast<std::size_t>(n)});
  // Makes one pass over the observations for each Newton iteration. b0 and b1 apply to the
  // predictor in its frame, so x is converted inside the loop and simple_logistic_newton takes the
  // results back.
  const auto person_sums = [&](double b0, double b1) {
    SimpleLogisticSums s;
    for (int32_t j = 1; j <= n; ++j) {
      const double z = measure.in_frame(x(j));
      const double e = std::exp(b0 + b1 * z);
      // Where exp overflows, pi is not a number and neither is the determinant, so the Newton
      // routine returns false.
      const double pi = e / (1.0 + e);
      const double r = y(j) - pi;
      const double w = pi * (1.0 - pi);
      // r is positive only when y exceeds pi. With pi = 0.8 a case has r = 0.2 and adds log 0.8,
      // while a control has r = -0.8 and adds log 0.2.
      s.loglikelihood += r > 0.0 ? std::log(pi) : std::log(1.0 - pi);
      s.sr += r;
      s.sxr += z * r;
      s.sw += w;
      s.sxw += z * w;
      s.sxxw += z * z * w;
    }
    return s;
  };
  // Running into the iteration cap still gives error 0 if the results are finite, since the
  // optional converged flag is not requested here.
  error = simple_logistic_newton(person_sums, measure, intercept, loglikelihood, slope, se) ? 0 : 1;
}

}  // namespace parlix::analysis_support
