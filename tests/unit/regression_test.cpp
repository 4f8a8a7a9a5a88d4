#include "support/regression.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "regression_reference.h"

using namespace parlix;
using namespace parlix::analysis_support;
using regression_reference::label;
using regression_reference::log_odds;
using regression_reference::reference;
using regression_reference::rewritten;
using regression_reference::rows;
using regression_reference::vec;
using regression_reference::Writing;

namespace {



void expect_relative(double actual, double expected, double tolerance, const std::string& what) {
  EXPECT_NEAR(actual, expected, tolerance * std::abs(expected)) << what;
}

// ---- Agreement with R ----

TEST(MultipleLinearRegression, AgreesWithLm) {
  for (const std::string name : {"linear", "snp_quantitative", "continuous"}) {
    const auto& d = reference().designs.at(name);
    const auto& coef = reference().result("lm_coef", name);
    FArray<double, 1> beta(d.x.size(2)), residual(d.y.size());
    double rss = -1.0;
    int32_t error = -1;
    multiple_linear_regression(d.x, d.y, beta, residual, rss, error);
    ASSERT_EQ(error, 0) << name;
    for (int64_t k = 1; k <= beta.size(); ++k) expect_relative(beta(k), coef[k - 1], 1e-10, name);
    expect_relative(rss, reference().result("lm_rss", name)[0], 1e-10, name);
    double ss = 0.0;
    for (double r : residual) ss += r * r;
    expect_relative(ss, rss, 1e-14, name);
  }
}

TEST(MultipleLogisticRegression, AgreesWithGlm) {
  for (const std::string name : {"logistic", "logistic_wide", "snp_binary", "partial"}) {
    const auto& d = reference().designs.at(name);
    FArray<double, 1> beta(d.x.size(2)), residual(d.y.size());
    double loglik = 0.0;
    int32_t error = -1;
    multiple_logistic_regression(d.x, d.y, beta, residual, loglik, error);
    ASSERT_EQ(error, 0) << name;
    if (name == "partial") {  // used by the leave-one-out tests; glm's fit is checked through them
      EXPECT_TRUE(std::isfinite(loglik));
      continue;
    }
    const auto& coef = reference().result("glm_coef", name);
    for (int64_t k = 1; k <= beta.size(); ++k) EXPECT_NEAR(beta(k), coef[k - 1], 1e-6) << name << " " << k;
    EXPECT_NEAR(loglik, reference().result("glm_loglik", name)[0], 1e-8) << name;
    const auto& r = reference().result("glm_residual", name);
    for (int64_t j = 1; j <= residual.size(); ++j) EXPECT_NEAR(residual(j), r[j - 1], 1e-6) << name << " " << j;
  }
}

TEST(SimpleLinearRegression, AgreesWithLm) {
  for (const std::string name : {"snp_quantitative", "continuous", "linear"}) {
    const auto& d = reference().designs.at(name);
    const FArray<double, 1> x = reference().column(name, 2);
    const auto n = static_cast<int32_t>(d.y.size());
    double intercept = 0.0;
    for (double v : d.y) intercept += v;
    intercept /= n;
    double rss = -1.0, slope = -1.0, se = -1.0;
    simple_linear_regression(n, x, d.y, intercept, rss, slope, se);
    const auto& slr = reference().result("slr", name);
    expect_relative(slope, slr[0], 1e-10, name);
    expect_relative(se, slr[1], 1e-10, name);
    if (d.x.size(2) == 2) {  // lm(y ~ x) is then the multiple fit on the design
      expect_relative(intercept, reference().result("lm_coef", name)[0], 1e-10, name);
      expect_relative(rss, reference().result("lm_rss", name)[0], 1e-10, name);
    }
  }
}

// The one-predictor logistic fit of y on x from the log-odds of the cases.
struct SimpleLogisticFit {
  double intercept, loglik = 0.0, slope = 0.0, se = 0.0;
  int32_t error = -1;
};

SimpleLogisticFit simple_logistic_fit(const FArray<double, 1>& x, const FArray<double, 1>& y) {
  SimpleLogisticFit f{log_odds(y)};
  simple_logistic_regression(static_cast<int32_t>(y.size()), x, y, f.intercept, f.loglik, f.slope, f.se, f.error);
  return f;
}

TEST(SimpleLogisticRegression, SlopeAgreesWithGlmAndIterationWithItsTranscription) {
  for (const std::string name : {"snp_binary", "logistic"}) {
    const SimpleLogisticFit f = simple_logistic_fit(reference().column(name, 2), reference().designs.at(name).y);
    ASSERT_EQ(f.error, 0) << name;
    expect_relative(f.slope, reference().result("glm_slope", name)[0], 1e-4, name);
    // intercept, log-likelihood, slope, se of the transcribed iteration.
    const auto& t = reference().result("simple_logistic_iteration", name);
    expect_relative(f.intercept, t[0], 1e-10, name);
    expect_relative(f.loglik, t[1], 1e-10, name);
    expect_relative(f.slope, t[2], 1e-10, name);
    expect_relative(f.se, t[3], 1e-10, name);
  }
}

// ---- A covariate's origin and units ----

constexpr Writing writings[] = {{1e4, 1.0}, {1e8, 1.0}, {0.0, 1e-6}, {0.0, 1e6}, {-1e8, 1e-3}};

// The model is the same in every writing of a covariate, and so is every fit: each fitter on R's
// designs with column 2 rewritten gives R's fit of the design as drawn (from another origin, or in
// units where the values are 1E+8 times their spread), the covariate's slope divided by the scale,
// the intercept moved by the slope times the shift, the log-likelihood and residual sum of squares
// the same (within what rounding the rewritten values to doubles changes: 1E+8 + x keeps x to
// about 1E-8).
TEST(Regression, ACovariatesOriginAndUnitsChangeNoFit) {
  for (const Writing w : writings) {
    {
      const auto& d = reference().designs.at("linear");
      const auto& coef = reference().result("lm_coef", "linear");
      const FArray<double, 2> x = rewritten(d.x, 2, w);
      FArray<double, 1> beta(4), residual(d.y.size());
      double rss = 0.0;
      int32_t error = -1;
      multiple_linear_regression(x, d.y, beta, residual, rss, error);
      ASSERT_EQ(error, 0) << label("linear", w);
      expect_relative(beta(2) * w.scale, coef[1], 1e-7, label("linear slope", w));
      EXPECT_NEAR(beta(1) + beta(2) * w.scale * w.shift, coef[0], 1e-7) << label("linear intercept", w);
      for (int64_t k = 3; k <= 4; ++k) expect_relative(beta(k), coef[k - 1], 1e-7, label("linear", w));
      expect_relative(rss, reference().result("lm_rss", "linear")[0], 1e-8, label("linear rss", w));
    }
    // Column 2 of the logistic design is continuous, column 3 a covariate of two values (-1, 0).
    for (const int64_t k : {2, 3}) {
      const std::string what = label("logistic, column " + std::to_string(k), w);
      const auto& d = reference().designs.at("logistic");
      const auto& coef = reference().result("glm_coef", "logistic");
      const FArray<double, 2> x = rewritten(d.x, k, w);
      FArray<double, 1> beta(3), residual(d.y.size());
      double loglik = 0.0;
      int32_t error = -1;
      multiple_logistic_regression(x, d.y, beta, residual, loglik, error);
      ASSERT_EQ(error, 0) << what;
      const int64_t other = 5 - k;
      EXPECT_NEAR(beta(k) * w.scale, coef[k - 1], 1e-6) << what;
      EXPECT_NEAR(beta(1) + beta(k) * w.scale * w.shift, coef[0], 1e-6) << what;
      EXPECT_NEAR(beta(other), coef[other - 1], 1e-6) << what;
      EXPECT_NEAR(loglik, reference().result("glm_loglik", "logistic")[0], 1e-8) << what;
    }
    {
      // The transcribed iteration of the one-predictor fit on the logistic design's column 2.
      const auto& d = reference().designs.at("logistic");
      const FArray<double, 2> x = rewritten(d.x, 2, w);
      FArray<double, 1> column(x.size(1));
      for (int64_t i = 1; i <= x.size(1); ++i) column(i) = x(i, 2);
      const SimpleLogisticFit f = simple_logistic_fit(column, d.y);
      ASSERT_EQ(f.error, 0) << label("simple logistic", w);
      const auto& t = reference().result("simple_logistic_iteration", "logistic");
      EXPECT_NEAR(f.intercept + f.slope * w.scale * w.shift, t[0], 1e-8) << label("simple logistic intercept", w);
      expect_relative(f.loglik, t[1], 1e-10, label("simple logistic", w));
      expect_relative(f.slope * w.scale, t[2], 1e-8, label("simple logistic slope", w));
      expect_relative(f.se * w.scale, t[3], 1e-8, label("simple logistic se", w));
    }
  }
}

// ---- Edge cases ----

TEST(MultipleLinearRegression, ExactFitAndTooFewObservations) {
  // n = p: the non-singular design is fitted exactly.
  const FArray<double, 2> square = rows({{1, 0, 2}, {1, 1, -1}, {1, 3, 5}});
  const FArray<double, 1> y3 = vec({4, -2, 7});
  FArray<double, 1> beta(3), residual(3);
  double rss = -1.0;
  int32_t error = -1;
  multiple_linear_regression(square, y3, beta, residual, rss, error);
  EXPECT_EQ(error, 0);
  EXPECT_LT(rss, 1e-24);
  for (int64_t j = 1; j <= 3; ++j) {
    double fitted = 0.0;
    for (int64_t k = 1; k <= 3; ++k) fitted += square(j, k) * beta(k);
    EXPECT_NEAR(fitted, y3(j), 1e-12);
  }
  // n = p - 1: error 1 and zeros; a solve of the singular normal equations would report
  // error_singular instead.
  const FArray<double, 2> wide = rows({{1, 0, 2}, {1, 1, -1}});
  const FArray<double, 1> y2 = vec({4, -2});
  beta = 9.0;
  residual = 9.0;
  rss = 9.0;
  multiple_linear_regression(wide, y2, beta, residual, rss, error);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(rss, 0.0);
  for (double b : beta) EXPECT_EQ(b, 0.0);
  EXPECT_EQ(residual(1), 0.0);
  EXPECT_EQ(residual(2), 0.0);
  // A singular design passes the solve's error code through, with zeros.
  const FArray<double, 2> collinear = rows({{1, 2}, {1, 2}, {1, 2}});
  beta = 9.0;
  multiple_linear_regression(collinear, y3, beta, residual, rss, error);
  EXPECT_NE(error, 0);
  EXPECT_EQ(beta(1), 0.0);
  EXPECT_EQ(rss, 0.0);
}

TEST(SimpleLinearRegression, DegenerateDesigns) {
  struct Case {
    const char* what;
    FArray<double, 1> x, y;
    double intercept_in, intercept, slope;
  };
  const std::vector<Case> cases = {
      // Two points: the line through them, no standard error.
      {"n = 2", vec({1, 3}), vec({2, 6}), 4.0, 0.0, 2.0},
      // Every x the same integer: slope 0, the intercept passed in, no standard error.
      {"x constant", vec({1, 1, 1, 1}), vec({2, 5, 3, 6}), 4.0, 4.0, 0.0},
  };
  for (const Case& c : cases) {
    double intercept = c.intercept_in, rss = -1.0, slope = -1.0, se = -1.0;
    simple_linear_regression(static_cast<int32_t>(c.x.size()), c.x, c.y, intercept, rss, slope, se);
    EXPECT_DOUBLE_EQ(intercept, c.intercept) << c.what;
    EXPECT_DOUBLE_EQ(slope, c.slope) << c.what;
    EXPECT_EQ(se, 0.0) << c.what;
  }
}

TEST(MultipleLogisticRegression, SeparatingPredictorStaysInsideTheClamp) {
  const FArray<double, 2> x = rows({{1, -3}, {1, -2}, {1, -1}, {1, 1}, {1, 2}, {1, 3}});
  const FArray<double, 1> y = vec({0, 0, 0, 1, 1, 1});
  FArray<double, 1> beta(2), residual(6);
  double loglik = 0.0;
  int32_t error = -1;
  multiple_logistic_regression(x, y, beta, residual, loglik, error);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(std::isfinite(loglik));
  EXPECT_GT(beta(2), 5.0);  // heading off to infinity, stopped by the iteration limit
  for (int64_t j = 1; j <= 6; ++j) {
    const double pi = y(j) - residual(j);
    EXPECT_GT(pi, 0.0) << j;
    EXPECT_LT(pi, 1.0) << j;
  }
}

TEST(MultipleLogisticRegression, StartedAtTheMaximumKeepsBeta) {
  // At beta = 0 the score is exactly 0: every trial step is 0, none raises the log-likelihood.
  const FArray<double, 2> x = rows({{1, 1}, {1, 1}, {1, -1}, {1, -1}});
  const FArray<double, 1> y = vec({1, 0, 1, 0});
  FArray<double, 1> beta(2), residual(4);
  double loglik = 0.0;
  int32_t error = -1;
  multiple_logistic_regression(x, y, beta, residual, loglik, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::bit_cast<uint64_t>(beta(1)), 0u);
  EXPECT_EQ(std::bit_cast<uint64_t>(beta(2)), 0u);
  EXPECT_DOUBLE_EQ(loglik, 4.0 * std::log(0.5));
  // Started at glm's estimates, the fit stays there.
  const auto& d = reference().designs.at("logistic");
  const auto& coef = reference().result("glm_coef", "logistic");
  FArray<double, 1> b(3), r(d.y.size());
  for (int64_t k = 1; k <= 3; ++k) b(k) = coef[k - 1];
  multiple_logistic_regression(d.x, d.y, b, r, loglik, error);
  EXPECT_EQ(error, 0);
  for (int64_t k = 1; k <= 3; ++k) EXPECT_NEAR(b(k), coef[k - 1], 1e-12);
}

// A predictor of zeros, and one whose values differ by rounding alone (which its frame does not
// blow up to a spread of 1), leave the information singular.
TEST(MultipleLogisticRegression, SingularInformationGivesZeros) {
  for (const FArray<double, 2>& x :
       {rows({{1, 0}, {1, 0}, {1, 0}}), rows({{1, 0.3}, {1, 0.30000000000000004}, {1, 0.3}})}) {
    const FArray<double, 1> y = vec({1, 0, 1});
    FArray<double, 1> beta = vec({0.3, 0.2}), residual(3);
    double loglik = 5.0;
    int32_t error = 0;
    multiple_logistic_regression(x, y, beta, residual, loglik, error);
    EXPECT_NE(error, 0) << x(2, 2);
    EXPECT_EQ(beta(1), 0.0);
    EXPECT_EQ(beta(2), 0.0);
    EXPECT_EQ(residual(1), 0.0);
    EXPECT_EQ(loglik, 0.0);
  }
}

TEST(SimpleLogisticRegression, FailedFits) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    FArray<double, 1> x, y;
    double intercept;
  };
  const std::vector<Case> cases = {
      {"x all 0", vec({0, 0, 0, 0}), vec({1, 0, 1, 0}), 0.0},
      {"x all 1", vec({1, 1, 1, 1}), vec({1, 0, 0, 0}), -1.0},
      // exp overflows at the start: every pi is inf/inf.
      {"overflow", vec({0, 1, 2, 3}), vec({1, 0, 1, 0}), 800.0},
      // Separated data: a case's pi rounds to 1, so log(1 - pi) = log(0) enters the log-likelihood.
      {"log of 0", vec({-1, -1, 1, 1, 40}), vec({0, 0, 1, 1, 1}), std::log(1.5)},
  };
  for (const Case& c : cases) {
    double intercept = c.intercept, loglik = 0.0, slope = 0.0, se = -inf;
    int32_t error = 0;
    simple_logistic_regression(static_cast<int32_t>(c.x.size()), c.x, c.y, intercept, loglik, slope, se, error);
    EXPECT_EQ(error, 1) << c.what;
  }
}

TEST(LogisticRegression, HalfResponseCountsAsCase) {
  // Fitted probabilities 0.25 at x = -1 and 0.75 at x = +1. The multiple fit counts y = 0.5 as a
  // case; the simple fit only while pi < 0.5, so at x = +1 as a control.
  const FArray<double, 1> x = vec({-1, 1, -1, 1});
  const FArray<double, 1> y = vec({0, 1, 0.5, 0.5});
  const FArray<double, 2> design = rows({{1, -1}, {1, 1}, {1, -1}, {1, 1}});
  FArray<double, 1> beta(2), residual(4);
  double loglik = 0.0;
  int32_t error = -1;
  multiple_logistic_regression(design, y, beta, residual, loglik, error);
  EXPECT_EQ(error, 0);
  EXPECT_NEAR(loglik, 3.0 * std::log(0.75) + std::log(0.25), 1e-8);
  double intercept = 0.0, slope = 0.0, se = 0.0;
  simple_logistic_regression(4, x, y, intercept, loglik, slope, se, error);
  EXPECT_EQ(error, 0);
  EXPECT_NEAR(loglik, 2.0 * std::log(0.75) + 2.0 * std::log(0.25), 1e-3);
  EXPECT_NEAR(slope, std::log(3.0), 1e-6);
}

}  // namespace

// One workspace carried through fits of several widths, linear and logistic in turn, gives
// exactly the results of fits that allocate their own work arrays.
TEST(RegressionWorkspace, OneWorkspaceServesFitsOfEveryWidth) {
  RegressionWorkspace work;
  for (const std::string name : {"logistic", "linear", "logistic_wide", "snp_quantitative", "snp_binary", "continuous",
                                 "partial", "logistic"}) {
    const auto& d = reference().designs.at(name);
    const bool linear = name == "linear" || name == "snp_quantitative" || name == "continuous";
    const FMatrixView<const double> x(d.x.data(), d.x.size(1), d.x.size(2));
    FArray<double, 1> beta(d.x.size(2)), residual(d.y.size()), reused_beta(d.x.size(2)), reused_residual(d.y.size());
    double criterion = 0.0, reused_criterion = 0.0;
    int32_t error = -1, reused_error = -1;
    if (linear) {
      multiple_linear_regression(x, d.y, beta, residual, criterion, error);
      multiple_linear_regression(x, d.y, reused_beta, reused_residual, reused_criterion, reused_error, work);
    } else {
      multiple_logistic_regression(x, d.y, beta, residual, criterion, error);
      multiple_logistic_regression(x, d.y, reused_beta, reused_residual, reused_criterion, reused_error, work);
    }
    ASSERT_EQ(error, 0) << name;
    EXPECT_EQ(reused_error, 0) << name;
    EXPECT_EQ(std::bit_cast<uint64_t>(reused_criterion), std::bit_cast<uint64_t>(criterion)) << name;
    for (int64_t k = 1; k <= beta.size(); ++k)
      EXPECT_EQ(std::bit_cast<uint64_t>(reused_beta(k)), std::bit_cast<uint64_t>(beta(k))) << name << " " << k;
    for (int64_t j = 1; j <= residual.size(); ++j)
      EXPECT_EQ(std::bit_cast<uint64_t>(reused_residual(j)), std::bit_cast<uint64_t>(residual(j))) << name << " " << j;
  }
}
