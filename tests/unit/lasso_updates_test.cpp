#include "support/lasso_updates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

using namespace parlix::analysis_support;

namespace {

constexpr double eps = 1e-8;

// Golden-section minimiser of a convex function on [lo, hi].
double argmin(const std::function<double(double)>& f, double lo, double hi) {
  const double r = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = lo, b = hi;
  for (int k = 0; k < 300; ++k) {
    const double c = b - r * (b - a), d = a + r * (b - a);
    if (f(c) < f(d)) b = d;
    else a = c;
  }
  return 0.5 * (a + b);
}

struct Logistic {
  std::vector<double> y, e, p;
  std::vector<uint8_t> excluded;
  LassoLogisticState state() {
    p.assign(e.size(), 0.0);
    LassoLogisticState s{y, e, p, excluded};
    refresh_case_probabilities(s);
    return s;
  }
};

// Negative log-likelihood of b as coefficient of z on top of the offsets e.
double negative_loglik(const Logistic& m, const std::vector<double>& z, double b) {
  double f = 0.0;
  for (std::size_t i = 0; i < z.size(); ++i) {
    const double t = m.e[i] + b * z[i];
    f += std::log1p(std::exp(t)) - m.y[i] * t;
  }
  return f;
}

}  // namespace

// ---- Linear rules ----

TEST(LassoLinearUpdate, PlainRuleSoftThresholdsTheLeastSquaresStep) {
  struct Case {
    double b0, lam, a, g, expected;
  } cases[] = {
      {0.5, 0.0, 4.0, -2.0, 1.0},    // unpenalised: b0 - g/a
      {0.5, 0.0, 4.0, 6.0, -1.0},    // unpenalised, negative side
      {0.0, 1.0, 4.0, -6.0, 1.25},   // shrunk towards 0 by lam/a
      {0.0, 1.0, 4.0, 6.0, -1.25},
      {0.0, 2.0, 4.0, -2.0, 0.0},    // |b0 - g/a| = lam/a exactly: 0
      {0.0, 2.0, 4.0, 2.0, 0.0},
      {0.3, 1.0, 2.0, 0.2, 0.0},     // |0.2| < 0.5: 0
      {0.7, 5.0, 0.0, 0.0, 0.0},     // a column of zeros
      {0.7, 0.0, 0.0, 0.0, 0.0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lasso_linear_plain_step(c.b0, c.lam, c.a, c.g), c.expected) << c.b0 << " " << c.lam << " " << c.g;
}

TEST(LassoLinearUpdate, GroupRuleReachesTheCoordinateMinimiser) {
  // Minimise 0.5 a (b - b0)^2 + g0 (b - b0) + lam |b| + gam sqrt(rest + b^2) over b, where rest is
  // the sum of squares of the other members of the group.
  struct Case {
    double b0, lam, gam, a, g0, rest;
  } cases[] = {
      {0.0, 0.5, 1.0, 10.0, -8.0, 0.0},  // whole group at 0, |g| > lam + gam: leaves 0
      {0.0, 0.5, 1.0, 10.0, 8.0, 0.0},
      {0.0, 0.5, 1.0, 10.0, -8.0, 4.0},  // other members non-zero
      {0.6, 0.2, 1.0, 10.0, -1.0, 1.0},  // moving from a positive value
      {-0.6, 0.2, 1.0, 10.0, 1.0, 1.0},
      {0.6, 0.2, 0.5, 10.0, 7.0, 1.0},   // would cross 0: clamped, then from 0 on
      {0.3, 0.0, 2.0, 20.0, -3.0, 0.25},
  };
  for (const auto& c : cases) {
    double group_sum = c.rest + c.b0 * c.b0;
    const double b = lasso_linear_group_step(c.b0, c.lam, c.gam, eps, c.a, c.g0, group_sum);
    auto f = [&](double v) {
      return 0.5 * c.a * (v - c.b0) * (v - c.b0) + c.g0 * (v - c.b0) + c.lam * std::abs(v) +
             c.gam * std::sqrt(c.rest + v * v);
    };
    EXPECT_NEAR(b, argmin(f, -5.0, 5.0), 1e-6) << c.b0 << " " << c.g0;
    EXPECT_NEAR(group_sum, c.rest + b * b, 1e-9);
  }
}

TEST(LassoLinearUpdate, ZeroGroupLeavesZeroOnlyBeyondBothPenalties) {
  // A coordinate at 0 in a group whose sum is below eps: the threshold is lam + gam.
  struct Case {
    double g0;
    bool moves;
  } cases[] = {{-1.5, false}, {1.5, false}, {-1.5000001, true}, {1.5000001, true}, {0.0, false}};
  for (const auto& c : cases) {
    double group_sum = 0.0;
    const double b = lasso_linear_group_step(0.0, 0.5, 1.0, eps, 10.0, c.g0, group_sum);
    EXPECT_EQ(b != 0.0, c.moves) << c.g0;
  }
}

TEST(LassoLinearUpdate, GroupSumNeverNegativeAndZeroColumnGivesZero) {
  // Rounding in the running sum cancels to 0 or below: the sum is kept at 0, and the next step
  // still gives a finite value.
  double group_sum = 1e-300;
  const double b = lasso_linear_group_step(1e3, 0.1, 1.0, eps, 2.0, 1.0, group_sum);
  EXPECT_TRUE(std::isfinite(b));
  EXPECT_GE(group_sum, 0.0);
  // a = 0: the estimate goes to 0 and leaves the group sum.
  group_sum = 0.25 + 4.0;
  EXPECT_EQ(lasso_linear_group_step(0.5, 0.1, 1.0, eps, 0.0, 0.0, group_sum), 0.0);
  EXPECT_DOUBLE_EQ(group_sum, 4.0);
  group_sum = 0.25;
  EXPECT_EQ(lasso_linear_group_step(0.5, 0.1, 1.0, eps, 0.0, 0.0, group_sum), 0.0);
  EXPECT_EQ(group_sum, 0.0);
}

TEST(LassoLinearUpdate, VisitChoosesTheRuleAndUpdatesResiduals) {
  const std::vector<double> z{1.0, -1.0, 0.0, 1.0};
  const std::vector<double> y{2.0, -1.0, 5.0, 1.0};
  // Plain rule (gam < eps): least squares on z from b0 = 0 is z'y / z'z = 4 / 3; L gains b^2.
  std::vector<double> r = y;
  double group_sum = 7.0;
  const double b = lasso_linear_visit(0.0, 0.0, 0.0, eps, group_sum, z, r);
  EXPECT_DOUBLE_EQ(b, 4.0 / 3.0);
  EXPECT_DOUBLE_EQ(group_sum, 7.0 + 16.0 / 9.0);
  for (std::size_t i = 0; i < z.size(); ++i) EXPECT_DOUBLE_EQ(r[i], y[i] - z[i] * b);
  // Group rule (gam >= eps) from the same start; a single-member group with the group penalty
  // acting like an L1 penalty of gam: (4 - 1) / 3.
  r = y;
  group_sum = 0.0;
  EXPECT_NEAR(lasso_linear_visit(0.0, 0.0, 1.0, eps, group_sum, z, r), 1.0, 1e-8);
  EXPECT_NEAR(group_sum, 1.0, 1e-8);
}

// ---- Logistic rule ----

TEST(LassoLogisticUpdate, ProbabilityBounds) {
  EXPECT_EQ(lasso_case_probability(50.0000001), 1.0);
  EXPECT_EQ(lasso_case_probability(-50.0000001), 0.0);
  EXPECT_DOUBLE_EQ(lasso_case_probability(50.0), std::exp(50.0) / (std::exp(50.0) + 1.0));
  EXPECT_GT(lasso_case_probability(-50.0), 0.0);
  EXPECT_EQ(lasso_case_probability(0.0), 0.5);
}

TEST(LassoLogisticUpdate, NewtonStepsReachThePenalisedMinimiser) {
  const std::vector<double> z{1.0, -1.0, 0.0, 1.0, 1.0, -1.0, 0.0, 1.0};
  struct Case {
    double b0, lam, gam, rest;
  } cases[] = {{0.0, 0.0, 0.0, 0.0}, {0.0, 0.3, 0.0, 0.0}, {0.2, 0.3, 0.4, 0.5}, {-0.2, 0.0, 0.4, 0.0}};
  for (const auto& c : cases) {
    Logistic m{{1, 0, 1, 1, 0, 1, 0, 1}, {0.1, -0.2, 0.3, 0.0, -0.5, 0.2, 0.0, 0.4}, {}, {}};
    // The offsets hold b0 already.
    for (std::size_t i = 0; i < z.size(); ++i) m.e[i] += c.b0 * z[i];
    const Logistic start = m;
    auto state = m.state();
    double group_sum = c.rest + c.b0 * c.b0;
    const double b = lasso_logistic_visit(c.b0, c.lam, c.gam, eps, group_sum, z, state);
    auto f = [&](double v) {
      return negative_loglik(start, z, v - c.b0) + c.lam * std::abs(v) + c.gam * std::sqrt(c.rest + v * v);
    };
    EXPECT_NEAR(b, argmin(f, -5.0, 5.0), 1e-6) << c.lam << " " << c.gam;
    for (std::size_t i = 0; i < z.size(); ++i) {
      EXPECT_NEAR(m.e[i], start.e[i] + z[i] * (b - c.b0), 1e-15);
      EXPECT_EQ(m.p[i], lasso_case_probability(m.e[i]));
    }
  }
}

TEST(LassoLogisticUpdate, SignChangeStopsAtZero) {
  // From b0 = 0.5 the unpenalised Newton step goes far negative; the first step stops at 0 and
  // the coordinate leaves 0 only through the zero case of a later step.
  const std::vector<double> z{1.0, 1.0, 1.0, 1.0};
  Logistic m{{0, 0, 0, 1}, {0.5, 0.5, 0.5, 0.5}, {}, {}};
  auto state = m.state();
  double group_sum = 0.25;
  // With lam large enough the zero case holds it at 0.
  EXPECT_EQ(lasso_logistic_visit(0.5, 1.2, 0.0, eps, group_sum, z, state), 0.0);
  EXPECT_EQ(group_sum, 0.0);
  // Without a penalty it moves on past 0 to the maximum likelihood value log(1/3).
  Logistic m2{{0, 0, 0, 1}, {0.5, 0.5, 0.5, 0.5}, {}, {}};
  auto state2 = m2.state();
  group_sum = 0.25;
  EXPECT_NEAR(lasso_logistic_visit(0.5, 0.0, 0.0, eps, group_sum, z, state2), std::log(1.0 / 3.0), 1e-7);
}

TEST(LassoLogisticUpdate, SaturatedAndExcludedPersonsAddNothing) {
  // Person 3 has a linear predictor above 50: probability 1, no share of h. Person 4 is excluded.
  const std::vector<double> z{1.0, 1.0, 1.0, 1.0};
  Logistic with{{1, 1, 1, 0}, {0.0, 0.0, 60.0, 0.0}, {}, {0, 0, 0, 1}};
  Logistic without{{1, 1}, {0.0, 0.0}, {}, {}};
  auto s1 = with.state();
  auto s2 = without.state();
  double l1 = 0.0, l2 = 0.0;
  const double b1 = lasso_logistic_visit(0.0, 0.1, 0.0, eps, l1, z, s1);
  const double b2 = lasso_logistic_visit(0.0, 0.1, 0.0, eps, l2, std::span(z).first(2), s2);
  EXPECT_EQ(b1, b2);
  EXPECT_NE(b1, 0.0);
}

TEST(LassoLogisticUpdate, NoCurvatureMakesNoStep) {
  // Every person saturated: h = 0 and the estimate stays finite where it was.
  const std::vector<double> z{1.0, -1.0, 1.0};
  for (const double b0 : {0.0, 0.5, -0.5}) {
    Logistic m{{1, 0, 0}, {60.0, -60.0, 70.0}, {}, {}};
    auto state = m.state();
    double group_sum = b0 * b0;
    EXPECT_EQ(lasso_logistic_visit(b0, 0.1, 0.0, eps, group_sum, z, state), b0);
    EXPECT_EQ(m.e[0], 60.0);
  }
  // A column of zeros at a non-zero estimate: no step either.
  Logistic m{{1, 0}, {0.3, -0.2}, {}, {}};
  auto state = m.state();
  double group_sum = 0.04;
  const std::vector<double> zero{0.0, 0.0};
  EXPECT_EQ(lasso_logistic_visit(0.2, 0.1, 0.0, eps, group_sum, zero, state), 0.2);
}
