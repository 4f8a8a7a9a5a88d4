// Linear and logistic regression of a response on one or several predictors, for the association
// analyses of unrelated persons.
//
// The multiple fitters take a design matrix x with one row per observation and one column per
// predictor (a column of 1.0 is part of x when an intercept is wanted); n is the length of y and p
// the number of columns of x. They are given either a whole matrix or a view of its leading
// columns, so that a caller can fit a model on the first columns of a larger design. The vectors
// beta and residual hold at least p and n entries; entries 1..p and 1..n are used.
//
// For the logistic fitters y holds 1.0 for a case and 0.0 for a control; the probability of being
// a case is pi = exp(eta) / (exp(eta) + 1) with eta = x·beta. Nothing prints: failure comes back
// in `error` (0 on success) and the caller decides what to report.
//
// Every fitter works in the predictors' frame (support/predictor_frame.h): each predictor measured
// from its mean in units of its spread, the coefficients and standard errors taken back to the
// user's units. The model and its iterations are those of the design as given (Newton's steps
// do not depend on the basis of the design), but the arithmetic sees the data's own variation, so
// that a covariate from any origin and in any units gives the same p-values.
//
// Their work arrays come from a RegressionWorkspace. A caller that fits many models keeps one
// workspace per number of columns for the whole run and passes it to every fit; the forms
// without a workspace allocate one for the call.
#pragma once

#include <cmath>
#include <cstdint>

#include "host/core/farray.h"
#include "support/predictor_frame.h"

namespace parlix::analysis_support {

// The work arrays of a fit on p columns (the multiple fitters here and logistic_score_test).
// size_for(p) allocates them only when the last fit had another number of columns; the design in
// the frame is reallocated only when the number of observations changes too.
struct RegressionWorkspace {
  FArray<double, 2> matrix;        // p x p: z'z, or the information of the logistic model
  FArray<double, 1> right;         // p: z'y, or the score
  FArray<double, 1> solution;      // p: the solved coefficients, or the Newton step
  FArray<double, 1> start;         // p: the coefficients before a Newton step
  FArray<double, 1> row;           // p: one row of the design
  FArray<double, 1> coefficients;  // p: the coefficients in the frame
  PredictorFrame frame;
  FArray<double, 2> design;        // n x p: the design in the frame

  void size_for(int64_t p);
  // Measures rows 1..n of x in `frame` and returns them in the frame (held in `design`).
  FMatrixView<const double> frame_design(FMatrixView<const double> x, int64_t n);
};

// Least squares through the normal equations z'z gamma = z'y of the design in the frame (lower
// triangle only, solved by symmetric_solve), beta = gamma taken back. residual = y - x beta, rss =
// its sum of squares. With n < p: error 1 and zero outputs, the solver not called. A refused
// solve: its error code, with zero outputs.
void multiple_linear_regression(FMatrixView<const double> x, const FArray<double, 1>& y, FArray<double, 1>& beta,
                                FArray<double, 1>& residual, double& rss, int32_t& error, RegressionWorkspace& work);
void multiple_linear_regression(FMatrixView<const double> x, const FArray<double, 1>& y, FArray<double, 1>& beta,
                                FArray<double, 1>& residual, double& rss, int32_t& error);
void multiple_linear_regression(const FArray<double, 2>& x, const FArray<double, 1>& y, FArray<double, 1>& beta,
                                FArray<double, 1>& residual, double& rss, int32_t& error);

// Newton-Raphson from the beta passed in, at most 10 iterations, eta clamped to [-20, 20] so that
// every pi lies strictly inside (0, 1). An observation with y > 0 counts as a case. Each Newton step
// is tried at most four times, halved after each trial that does not raise the log-likelihood;
// after four failed trials beta is as before the step while residual (y - pi) and
// loglikelihood keep the last trial's values. Stops from iteration 2 on when the log-likelihood
// moved by at most 1e-5; reaching 10 iterations is not an error. A refused solve: its error code,
// with beta, residual and loglikelihood set to 0. When given, *converged tells whether the fit
// stopped by that rule (false at the iteration cap and on a refused solve).
void multiple_logistic_regression(FMatrixView<const double> x, const FArray<double, 1>& y, FArray<double, 1>& beta,
                                  FArray<double, 1>& residual, double& loglikelihood, int32_t& error,
                                  RegressionWorkspace& work, bool* converged = nullptr);
void multiple_logistic_regression(FMatrixView<const double> x, const FArray<double, 1>& y, FArray<double, 1>& beta,
                                  FArray<double, 1>& residual, double& loglikelihood, int32_t& error);
void multiple_logistic_regression(const FArray<double, 2>& x, const FArray<double, 1>& y, FArray<double, 1>& beta,
                                  FArray<double, 1>& residual, double& loglikelihood, int32_t& error);

// Intercept and slope of y on x(1..n) in closed form. The caller sets intercept to the mean of y;
// it comes back as the least-squares intercept. With all x equal (Sxx = 0) the slope is 0 and the
// intercept stays as passed; se is 0 then and whenever n <= 2. Allocates nothing.
void simple_linear_regression(int32_t n, const FArray<double, 1>& x, const FArray<double, 1>& y, double& intercept,
                              double& rss, double& slope, double& se);

// Logistic intercept and slope of y on x(1..n) by Newton-Raphson on the 2 x 2 information of x in
// its frame (one_predictor_measure), from the intercept passed in (that of the model without x)
// and slope 0, at most 10 iterations, until the log-likelihood moves by at most 1e-4. No clamp: an
// observation counts as a case while y > pi. se (of the slope) and loglikelihood belong to the
// coefficients before the last update; intercept and slope are one update further. error 1 when
// the information's determinant is not above 0 (x all 0 or all 1, for instance; se then unset,
// intercept and slope those of the previous iteration), and when the fit overflows so that
// loglikelihood, intercept, slope or se comes out infinite or not a number. Allocates nothing.
void simple_logistic_regression(int32_t n, const FArray<double, 1>& x, const FArray<double, 1>& y,
                                double& intercept, double& loglikelihood, double& slope, double& se, int32_t& error);

// The sums of one Newton iteration of a logistic intercept and slope, at the current coefficients
// of the predictor in its frame (z = measure.in_frame(x)): the log-likelihood, the score (sr: sum
// of y - pi, sxr: sum of z (y - pi)) and the information (sw, sxw, sxxw: sums of w, z w and z z w
// with w = pi (1 - pi)).
struct SimpleLogisticSums {
  double loglikelihood = 0.0;
  double sr = 0.0;
  double sxr = 0.0;
  double sw = 0.0;
  double sxw = 0.0;
  double sxxw = 0.0;
};

// The Newton iteration of simple_logistic_regression over any layout of the observations, the
// predictor measured by `measure`: sums(a, b) returns their SimpleLogisticSums at intercept a and
// slope b of the predictor in the frame. Same start, steps, stopping rule and outputs, in the
// user's units; false where simple_logistic_regression gives error 1. When given, *converged tells
// whether the iteration ended by its stopping rule rather than at its cap.
template <class Sums>
bool simple_logistic_newton(const Sums& sums, const Measure& measure, double& intercept, double& loglikelihood,
                            double& slope, double& se, bool* converged = nullptr) {
  if (converged != nullptr) *converged = false;
  // At slope 0 the intercept is the same in the frame.
  double a = intercept;
  double b = 0.0;
  const auto to_user_units = [&] {
    slope = b / measure.spread();
    intercept = a - slope * measure.origin();
  };
  double previous = 0.0;
  double sw = 0.0;
  double det = 0.0;
  for (int iteration = 1; iteration <= 10; ++iteration) {
    const SimpleLogisticSums s = sums(a, b);
    loglikelihood = s.loglikelihood;
    sw = s.sw;
    det = s.sxxw * s.sw - s.sxw * s.sxw;
    // Not above 0 includes a determinant that overflowed to not-a-number.
    if (!(det > 0.0)) {
      to_user_units();
      return false;
    }
    a += (s.sxxw * s.sr - s.sxw * s.sxr) / det;
    b += (s.sw * s.sxr - s.sxw * s.sr) / det;
    if (iteration > 1 && std::abs(loglikelihood - previous) <= 1e-4) {
      if (converged != nullptr) *converged = true;
      break;
    }
    previous = loglikelihood;
  }
  to_user_units();
  se = std::sqrt(sw / det) / measure.spread();
  // An overflowing fit (exp beyond the range of doubles, or pi rounding to 0 or 1 so that a log
  // of 0 enters) is a failed fit, not a result.
  return std::isfinite(loglikelihood) && std::isfinite(intercept) && std::isfinite(slope) && std::isfinite(se);
}

}  // namespace parlix::analysis_support
