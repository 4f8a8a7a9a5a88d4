#include "support/predictor_tests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>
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



bool same_bits(const FArray<double, 2>& a, const FArray<double, 2>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](double x, double y) { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y); });
}

// ---- Score test ----

// The score statistic of column 2 of a design after the intercept, at the intercept's estimate
// without it.
double column_two_score_statistic(const FArray<double, 2>& design, const FArray<double, 1>& y, int32_t& error) {
  const auto n = static_cast<int32_t>(y.size());
  FArray<double, 2> x(n, 2);
  for (int32_t i = 1; i <= n; ++i) {
    x(i, 1) = 1.0;
    x(i, 2) = design(i, 2);
  }
  double statistic = -1.0;
  logistic_score_test(n, 2, x, y, vec({log_odds(y), 0.0}), statistic, error);
  return statistic;
}

TEST(LogisticScoreTest, AgreesWithRaoAtTheNullEstimates) {
  for (const std::string name : {"snp_binary", "logistic"}) {
    const auto& d = reference().designs.at(name);
    int32_t error = -1;
    const double statistic = column_two_score_statistic(d.x, d.y, error);
    EXPECT_EQ(error, 0) << name;
    const double rao = reference().result("rao", name)[0];
    EXPECT_NEAR(statistic, rao, 1e-10 * rao) << name;
  }
}

// The score statistic and the leave-one-out p-values in every writing of a covariate: R's, with
// column 2 of the designs written from another origin or in other units.
TEST(PredictorTests, ACovariatesOriginAndUnitsChangeNoTest) {
  for (const Writing w : {Writing{1e4, 1.0}, Writing{1e8, 1.0}, Writing{0.0, 1e-6}, Writing{-1e8, 1e-3}}) {
    const auto& d = reference().designs.at("logistic");
    int32_t error = -1;
    const double statistic = column_two_score_statistic(rewritten(d.x, 2, w), d.y, error);
    EXPECT_EQ(error, 0) << label("score test", w);
    const double rao = reference().result("rao", "logistic")[0];
    EXPECT_NEAR(statistic, rao, 1e-8 * rao) << label("score test", w);
    for (const auto& [model, name, key] :
         {std::tuple{1, "linear", "drop1_f"}, std::tuple{2, "logistic", "drop1_lrt"}}) {
      FArray<double, 2> x = rewritten(reference().designs.at(name).x, 2, w);
      FArray<double, 1> estimate(x.size(2)), pvalue(x.size(2));
      FixedText<8> status;
      leave_one_out_tests(model, x, reference().designs.at(name).y, status, estimate, pvalue);
      EXPECT_EQ(status, "NONE    ") << label(name, w);
      const auto& p = reference().result(key, name);
      for (int64_t i = 2; i <= x.size(2); ++i) EXPECT_NEAR(pvalue(i), p[i - 2], 1e-6 * p[i - 2]) << label(name, w) << i;
    }
  }
}

TEST(LogisticScoreTest, VanishesAtTheMaximum) {
  const auto& d = reference().designs.at("logistic_wide");
  const auto& coef = reference().result("glm_coef", "logistic_wide");
  FArray<double, 1> beta(5);
  for (int64_t k = 1; k <= 5; ++k) beta(k) = coef[k - 1];
  double statistic = -1.0;
  int32_t error = -1;
  logistic_score_test(static_cast<int32_t>(d.y.size()), 5, d.x, d.y, beta, statistic, error);
  EXPECT_EQ(error, 0);
  EXPECT_GE(statistic, 0.0);
  EXPECT_LT(statistic, 1e-12);
}

TEST(LogisticScoreTest, RefusalLeavesTheStatistic) {
  struct Case {
    const char* what;
    FArray<double, 2> x;
    FArray<double, 1> y, beta;
  };
  const std::vector<Case> cases = {
      {"singular information", rows({{1, 0}, {1, 0}, {1, 0}}), vec({1, 0, 1}), vec({0, 0})},
      // exp(eta) overflows: pi = inf/inf.
      {"score not finite", rows({{1, 1}, {1, 2}, {1, 3}}), vec({1, 0, 1}), vec({0, 400})},
      // A denormal weight: the solve is accepted, but U'I⁻¹U = 1/w exceeds the largest double.
      {"statistic not finite", rows({{1e20}}), vec({1}), vec({-7.36e-18})},
  };
  for (const Case& c : cases) {
    double statistic = 123.0;
    int32_t error = 0;
    logistic_score_test(static_cast<int32_t>(c.y.size()), static_cast<int32_t>(c.x.size(2)), c.x, c.y, c.beta,
                        statistic, error);
    EXPECT_NE(error, 0) << c.what;
    EXPECT_EQ(statistic, 123.0) << c.what;
  }
}

// ---- Leave-one-out tests ----

struct Outcome {
  FixedText<8> status;
  FArray<double, 1> estimate, pvalue;
};

// Runs the tests on a copy of x and checks that x comes back as it was.
Outcome run(int32_t model, const FArray<double, 2>& x, const FArray<double, 1>& y) {
  FArray<double, 2> work = x;
  Outcome o{"?", FArray<double, 1>(x.size(2)), FArray<double, 1>(x.size(2))};
  o.estimate = 9.0;
  o.pvalue = 9.0;
  leave_one_out_tests(model, work, y, o.status, o.estimate, o.pvalue);
  EXPECT_TRUE(same_bits(work, x)) << "x changed, model " << model;
  return o;
}

TEST(LeaveOneOutTests, LinearAgreesWithDrop1F) {
  for (const std::string name : {"linear", "snp_quantitative"}) {
    const auto& d = reference().designs.at(name);
    const Outcome o = run(1, d.x, d.y);
    EXPECT_EQ(o.status, "NONE    ") << name;
    const auto& coef = reference().result("lm_coef", name);
    const auto& p = reference().result("drop1_f", name);
    EXPECT_EQ(o.pvalue(1), 0.0);
    for (int64_t i = 1; i <= d.x.size(2); ++i) EXPECT_NEAR(o.estimate(i), coef[i - 1], 1e-10 * std::abs(coef[i - 1]));
    for (int64_t i = 2; i <= d.x.size(2); ++i) EXPECT_NEAR(o.pvalue(i), p[i - 2], 1e-9) << name << " " << i;
  }
}

TEST(LeaveOneOutTests, LogisticAgreesWithDrop1LikelihoodRatio) {
  for (const std::string name : {"logistic", "logistic_wide"}) {
    const auto& d = reference().designs.at(name);
    const Outcome o = run(2, d.x, d.y);
    EXPECT_EQ(o.status, "NONE    ") << name;
    const auto& coef = reference().result("glm_coef", name);
    const auto& p = reference().result("drop1_lrt", name);
    for (int64_t i = 1; i <= d.x.size(2); ++i) EXPECT_NEAR(o.estimate(i), coef[i - 1], 1e-6);
    for (int64_t i = 2; i <= d.x.size(2); ++i) EXPECT_NEAR(o.pvalue(i), p[i - 2], 1e-6 * p[i - 2]) << name << " " << i;
  }
}

TEST(LeaveOneOutTests, RefitWithoutALargeEffectStartsFromZero) {
  // Predictor 3 carries a large coefficient that predictor 2 offsets: started from the full
  // estimates, the refit without predictor 2 would begin far in the clamped range and stall there
  // (or fail to solve). Every refit starts from 0, as the full fit does, and matches drop1.
  const auto& d = reference().designs.at("partial");
  const Outcome o = run(2, d.x, d.y);
  EXPECT_EQ(o.status, "NONE    ");
  EXPECT_EQ(o.pvalue(1), 0.0);
  const auto& p = reference().result("drop1_lrt", "partial");
  for (int64_t i = 2; i <= d.x.size(2); ++i) EXPECT_NEAR(o.pvalue(i), p[i - 2], 1e-6 * p[i - 2]) << i;
}

TEST(LeaveOneOutTests, LogisticRefitThatDoesNotSettleIsPartial) {
  // Predictor 3 separates the cases from the controls: the refit without predictor 2 keeps it
  // and reaches its iteration cap without meeting its stopping rule, so that predictor is not
  // tested; the refit without predictor 3 settles and is tested.
  const FArray<double, 2> x = rows({{1, 1, -2}, {1, 0, -1}, {1, 1, -1}, {1, 0, -0.5}, {1, 1, 0.5},
                                    {1, 0, 1}, {1, 1, 1}, {1, 0, 2}});
  const FArray<double, 1> y = vec({0, 0, 0, 0, 1, 1, 1, 1});
  const Outcome o = run(2, x, y);
  EXPECT_EQ(o.status, "PARTIAL ");
  EXPECT_EQ(o.pvalue(2), 1.0);
  EXPECT_GT(o.pvalue(3), 0.0);
  EXPECT_LT(o.pvalue(3), 0.01);
}

TEST(LeaveOneOutTests, EdgeCases) {
  const FArray<double, 2> x3 = rows({{1, 0, 2}, {1, 1, -1}, {1, 3, 5}, {1, 2, 2}});
  const FArray<double, 1> y = vec({4, -2, 7, 1});
  const FArray<double, 2> square = rows({{1, 0, 2}, {1, 1, -1}, {1, 3, 5}});
  const FArray<double, 1> y3 = vec({4, -2, 7});
  const FArray<double, 2> mean_only = rows({{1}, {1}, {1}, {1}});
  // y = 2 + 3 x3 exactly, on an orthogonal design: the fits with and without predictor 2 both
  // leave a residual sum of squares of exactly 0 (predictor 2 explains nothing: p-value 1); the
  // fit without predictor 3 leaves 36 (a perfect fit of a varying response: p-value 0).
  const FArray<double, 2> orthogonal = rows({{1, 1, 1}, {1, -1, 1}, {1, 1, -1}, {1, -1, -1}});
  const FArray<double, 1> exact = vec({5, 5, -1, -1});
  struct Case {
    const char* what;
    int32_t model;
    const FArray<double, 2>& x;
    const FArray<double, 1>& y;
    const char* status;
    std::vector<double> pvalue;
  };
  const std::vector<Case> cases = {
      {"p = 1", 1, mean_only, y, "NONE    ", {0.0}},
      {"n = p", 1, square, y3, "NONE    ", {0.0, 1.0, 1.0}},
      {"model 3", 3, x3, y, "FULL    ", {-1.0, -1.0, -1.0}},
      {"perfect fits", 1, orthogonal, exact, "NONE    ", {0.0, 1.0, 0.0}},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.model, c.x, c.y);
    EXPECT_EQ(o.status, c.status) << c.what;
    for (int64_t i = 1; i <= c.x.size(2); ++i) EXPECT_EQ(o.pvalue(i), c.pvalue[i - 1]) << c.what << " " << i;
  }
  EXPECT_DOUBLE_EQ(run(1, mean_only, y).estimate(1), 2.5);
  for (double e : run(3, x3, y).estimate) EXPECT_EQ(e, 0.0);
}

}  // namespace
