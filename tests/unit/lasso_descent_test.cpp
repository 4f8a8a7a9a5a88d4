#include "support/lasso_descent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "lasso_fixture.h"
#include "support/regression.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::analysis_support;
using lasso_fixture::filled;

namespace {

struct Study {
  FArray<double, 2> x;
  FArray<double, 1> y;
  int64_t p() const { return x.size(2); }
};

// n persons, the grand mean and `snps` SNPs with allele frequencies between 0.2 and 0.5, and a
// response with effects `beta` on the first SNPs (linear: plus normal noise; logistic: 0/1 draws).
Study simulate(int32_t n, int32_t snps, bool linear, const std::vector<double>& beta, uint32_t seed,
               int32_t named = 1) {
  lasso_fixture::set_up(n, named, snps, linear ? 1 : 2);
  std::mt19937 gen(seed);
  auto uniform = [&gen] { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };
  Study s{FArray<double, 2>(n, named + snps), FArray<double, 1>(n)};
  for (int32_t i = 1; i <= n; ++i) {
    s.x(i, 1) = 1.0;
    for (int32_t j = 2; j <= named; ++j) s.x(i, j) = uniform() - 0.5;
    double eta = linear ? 0.5 : -0.3;
    for (int32_t k = 1; k <= snps; ++k) {
      const double q = 0.2 + 0.3 * (k % 4) / 3.0;
      const double u = uniform();
      s.x(i, named + k) = u < (1 - q) * (1 - q) ? -1.0 : (u < 1 - q * q ? 0.0 : 1.0);
      if (k <= static_cast<int32_t>(beta.size())) eta += beta[k - 1] * s.x(i, named + k);
    }
    if (linear) s.y(i) = eta + std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
    else s.y(i) = uniform() < 1.0 / (1.0 + std::exp(-eta)) ? 1.0 : 0.0;
  }
  return s;
}

struct Result {
  int32_t selected = -7;
  int32_t largest_group = -7;
  FArray<double, 1> estimate;
};

struct Options {
  double lambda_l1 = 0.0;
  double lambda_group = 0.0;
  double eps = 1e-12;
  int32_t selection_limit = 100000;
  FArray<int32_t, 1> retained{};       // default: the records' flags
  FArray<bool, 1> predictor_filter{};  // default: none
  FArray<double, 1> start{};           // warm start when given
};

Result fit(const Study& s, const Options& o) {
  const int64_t p = s.p();
  const int32_t p0 = sd.quantitative_trait(1).predictors;
  Result r;
  FArray<int32_t, 1> retained = o.retained;
  if (!retained.allocated()) {
    retained.allocate(p);
    for (int64_t j = 1; j <= p; ++j)
      retained(j) = j <= p0 ? sd.non_snp_predictor(j).retained : sd.snp_locus(j - p0).retained;
  }
  r.estimate = o.start.allocated() ? o.start : filled(p, 0.0);
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  lasso_penalized_regression(stream, o.selection_limit, 1, o.start.allocated() ? 1 : 0,
                             o.lambda_group, o.lambda_l1, o.eps, filled<int32_t>(p, 0), retained, o.predictor_filter,
                             {}, s.x, s.y, r.selected, r.largest_group, r.estimate);
  return r;
}

// x_j'r at the estimates: r = y - fitted (linear) or y - probability (logistic).
std::vector<double> gradients(const Study& s, const FArray<double, 1>& b, bool linear) {
  std::vector<double> g(s.p() + 1, 0.0);
  for (int64_t i = 1; i <= s.y.size(); ++i) {
    double eta = 0.0;
    for (int64_t j = 1; j <= s.p(); ++j) eta += s.x(i, j) * b(j);
    const double r = s.y(i) - (linear ? eta : 1.0 / (1.0 + std::exp(-eta)));
    for (int64_t j = 1; j <= s.p(); ++j) g[j] += s.x(i, j) * r;
  }
  return g;
}

}  // namespace

TEST(LassoDescent, UnpenalisedFitIsTheRegressionFit) {
  for (const bool linear : {true, false}) {
    const Study s = simulate(80, 4, linear, {0.7, -0.5}, 11);
    const Result r = fit(s, {.eps = 1e-14});
    FArray<double, 1> beta(s.p()), residual(s.y.size());
    double unused = 0.0;
    int32_t error = 0;
    if (linear) multiple_linear_regression(s.x, s.y, beta, residual, unused, error);
    else multiple_logistic_regression(s.x, s.y, beta, residual, unused, error);
    ASSERT_EQ(error, 0);
    for (int64_t j = 1; j <= s.p(); ++j) EXPECT_NEAR(r.estimate(j), beta(j), 1e-6) << linear << " " << j;
    EXPECT_EQ(r.selected, 5);
  }
}

TEST(LassoDescent, UnpenalisedAndRetainedPredictors) {
  // A penalty large enough to keep every weighted SNP at 0.
  const Study s = simulate(60, 4, true, {0.8, 0.8, 0.8, 0.8}, 5);
  // SNP 2 unpenalised (weight 0, and its group weight 0): fitted with the grand mean alone.
  sd.snp_locus(2).weight = 0.0;
  sd.snp_group(2).weight = 0.0;
  Result r = fit(s, {.lambda_l1 = 1e6, .lambda_group = 1e6, .eps = 1e-14});
  FArray<double, 2> x2(60, 2);
  for (int i = 1; i <= 60; ++i) x2(i, 1) = 1.0, x2(i, 2) = s.x(i, 3);
  FArray<double, 1> beta(2), residual(60);
  double unused = 0.0;
  int32_t error = 0;
  multiple_linear_regression(x2, s.y, beta, residual, unused, error);
  EXPECT_NEAR(r.estimate(1), beta(1), 1e-6);
  EXPECT_NEAR(r.estimate(3), beta(2), 1e-6);
  for (int j : {2, 4, 5}) EXPECT_EQ(r.estimate(j), 0.0);
  EXPECT_EQ(r.selected, 2);
  // A retained SNP held at 0 by its penalty still counts.
  sd.snp_locus(4).retained = 1;
  r = fit(s, {.lambda_l1 = 1e6, .lambda_group = 1e6});
  EXPECT_EQ(r.estimate(5), 0.0);
  EXPECT_EQ(r.selected, 3);
}

TEST(LassoDescent, FilteredPredictorKeepsItsValueAndStaysOutOfTheResiduals) {
  const Study s = simulate(60, 4, true, {0.8, -0.6, 0.5}, 7);
  FArray<bool, 1> filter = filled(s.p(), true);
  filter(3) = false;
  FArray<double, 1> start = filled(s.p(), 0.0);
  start(3) = 0.7;
  const Result warm = fit(s, {.lambda_l1 = 5.0, .eps = 1e-14, .predictor_filter = filter, .start = start});
  const Result cold = fit(s, {.lambda_l1 = 5.0, .eps = 1e-14, .predictor_filter = filter});
  EXPECT_EQ(warm.estimate(3), 0.7);
  EXPECT_EQ(cold.estimate(3), 0.0);
  for (int j : {1, 2, 4, 5}) EXPECT_NEAR(warm.estimate(j), cold.estimate(j), 1e-6) << j;
  // 0.7 is above eps, but the predictor is not in the fit: it is not counted as selected.
  EXPECT_EQ(warm.selected, cold.selected);
}

TEST(LassoDescent, SelectionLimitEndsTheSweeps) {
  const Study s = simulate(60, 10, true, {0.8, -0.6, 0.5, 0.4}, 9);
  const Result all = fit(s, {.lambda_l1 = 0.5});
  const Result limited = fit(s, {.lambda_l1 = 0.5, .selection_limit = 3});
  ASSERT_GT(all.selected, 4);
  EXPECT_GT(limited.selected, 3);
  int32_t nonzero = 0;
  double difference = 0.0;
  for (int64_t j = 1; j <= s.p(); ++j) {
    nonzero += limited.estimate(j) != 0.0;
    difference += std::abs(limited.estimate(j) - all.estimate(j));
  }
  EXPECT_EQ(limited.selected, nonzero);
  EXPECT_GT(difference, 1e-6);  // returned after its first sweep, before convergence
}

TEST(LassoDescent, LargestFullySelectedGroup) {
  // SNPs 1-3 form a group with strong effects; SNP 4 is alone.
  struct Case {
    bool linear;
    double lambda_group;
    double group_weight;
    int32_t retained_size;
    int32_t expected;
  } cases[] = {
      {true, 3.0, 1.0, 1, 3},   // all three members above eps
      {false, 1.0, 1.0, 1, 3},
      {true, 0.0, 1.0, 1, 1},   // no group penalty: stays at the retained size
      {true, 0.0, 1.0, 4, 4},
      {false, 1.0, 0.0, 1, 3},  // unpenalised group: no walk needed
      {true, 3.0, 0.0, 1, 3},   // the plain rule of an unpenalised group keeps its group sum too
      {true, 3.0, 1.0, 5, 5},   // never below the retained size
  };
  for (const auto& c : cases) {
    const Study s = simulate(200, 4, c.linear, {1.0, 1.0, 1.0}, 13);
    lasso_fixture::group_snps(1, 3);
    sd.snp_group(1).weight = c.group_weight;
    cfg.largest_retained_group_size = c.retained_size;
    const Result r = fit(s, {.lambda_l1 = 2.0, .lambda_group = c.lambda_group});
    for (int j : {2, 3, 4}) ASSERT_NE(r.estimate(j), 0.0);
    EXPECT_EQ(r.largest_group, c.expected)
        << c.linear << " " << c.lambda_group << " " << c.group_weight << " " << c.retained_size;
  }
}

TEST(LassoDescent, GroupLassoMeetsTheOptimalityConditions) {
  // Named predictors: the grand mean and a covariate; SNPs 1-4 one group (weight 1), SNPs 5-8 one
  // group (weight 2), SNPs 9-12 alone; SNP weights between 0.5 and 2.
  for (const bool linear : {true, false}) {
    SCOPED_TRACE(linear ? "linear" : "logistic");
    const Study s = simulate(200, 12, linear, {0.6, -0.4, 0.3, 0.0, 0.05, 0.0, 0.0, 0.0, 0.5}, 17, 2);
    lasso_fixture::group_snps(1, 4);
    lasso_fixture::group_snps(5, 8);
    sd.snp_group(5).weight = 2.0;
    const double snp_weight[] = {1.0, 2.0, 0.5, 1.0, 1.0, 1.5, 1.0, 1.0, 1.0, 0.5, 2.0, 1.0};
    for (int k = 1; k <= 12; ++k) sd.snp_locus(k).weight = snp_weight[k - 1];
    const double lambda1 = linear ? 12.0 : 3.0, lambda2 = linear ? 12.0 : 3.0;
    const Result r = fit(s, {.lambda_l1 = lambda1, .lambda_group = lambda2, .eps = 1e-14});
    const auto g = gradients(s, r.estimate, linear);
    const int32_t p0 = 2;
    // Unpenalised grand mean; the covariate is its own group of weight 1.
    EXPECT_NEAR(g[1], 0.0, 1e-6);
    auto l1 = [&](int64_t j) { return lambda1 / (j <= p0 ? 1.0 : sd.snp_locus(j - p0).weight); };
    auto l2 = [&](int64_t j) {
      return lambda2 / (j <= p0 ? sd.non_snp_group(j).weight : sd.snp_group(sd.snp_locus(j - p0).group).weight);
    };
    // Members of each group (predictor numbers).
    std::vector<std::vector<int64_t>> groups = {{2}, {3, 4, 5, 6}, {7, 8, 9, 10}, {11}, {12}, {13}, {14}};
    int nonzero_groups = 0, zero_groups = 0, zero_in_nonzero = 0;
    for (const auto& members : groups) {
      double norm = 0.0;
      for (int64_t j : members) norm += r.estimate(j) * r.estimate(j);
      norm = std::sqrt(norm);
      const double tolerance = 1e-5 * (l1(members[0]) + l2(members[0]));
      if (norm > 0.0) {
        ++nonzero_groups;
        for (int64_t j : members) {
          const double b = r.estimate(j);
          if (b != 0.0) {
            EXPECT_NEAR(g[j], l1(j) * (b > 0 ? 1.0 : -1.0) + l2(j) * b / norm, tolerance) << j;
          } else {
            ++zero_in_nonzero;
            EXPECT_LE(std::abs(g[j]), l1(j) + tolerance) << j;
          }
        }
      } else {
        ++zero_groups;
        double shrunk = 0.0;
        for (int64_t j : members) {
          const double t = std::max(std::abs(g[j]) - l1(j), 0.0);
          shrunk += t * t;
        }
        EXPECT_LE(std::sqrt(shrunk), l2(members[0]) + tolerance) << members[0];
      }
    }
    // The penalties were chosen so that every kind of condition is exercised.
    EXPECT_GE(nonzero_groups, 2);
    EXPECT_GE(zero_groups, 1);
    EXPECT_GE(zero_in_nonzero, 1);
  }
}

TEST(LassoDescent, SaturatedProbabilitiesMakeNoStep) {
  // Every response 0 and a warm start whose linear predictors are all below -50: every
  // probability is exactly 0 and no coordinate has curvature. A penalised SNP at 0.5 would take
  // an infinite Newton step (and the next step would turn it into not-a-number); every estimate
  // stays where it is.
  Study s = simulate(40, 3, false, {}, 3);
  for (int i = 1; i <= 40; ++i) s.y(i) = 0.0;
  FArray<double, 1> start = filled(s.p(), 0.0);
  start(1) = -60.0;
  start(2) = 0.5;
  const Result r = fit(s, {.lambda_l1 = 1.0, .start = start});
  for (int64_t j = 1; j <= s.p(); ++j) EXPECT_EQ(r.estimate(j), start(j)) << j;
  EXPECT_EQ(r.selected, 2);
}

// ---- The interaction analysis' variant ----

TEST(LassoDescentInteraction, PredictorOneIsFreeAndAlwaysCounted) {
  struct Case {
    const char* what;
    bool centre;     // response of mean 0 with a constant column 1: estimate(1) = 0
    double lambda;
  } cases[] = {{"large penalty", false, 1e6}, {"centred response", true, 1e6}, {"small penalty", false, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Study s = simulate(50, 3, true, {0.9, -0.7, 0.6}, 21);
    if (c.centre) {
      double mean = 0.0;
      for (int i = 1; i <= 50; ++i) mean += s.y(i) / 50.0;
      for (int i = 1; i <= 50; ++i) s.y(i) -= mean;
    }
    FArray<double, 1> estimate = filled(s.p(), 0.0);
    int32_t selected = -7;
    lasso_penalized_regression_nw(1000, 0, c.lambda, 1e-12, {}, {}, s.x, s.y, selected, estimate);
    int32_t nonzero = 0;
    for (int64_t j = 2; j <= s.p(); ++j) nonzero += estimate(j) != 0.0;
    EXPECT_EQ(selected, nonzero + 1);
    if (c.lambda > 1e5) {
      EXPECT_EQ(nonzero, 0);
      double mean = 0.0;
      for (int i = 1; i <= 50; ++i) mean += s.y(i) / 50.0;
      EXPECT_NEAR(estimate(1), mean, 1e-12);
    } else {
      EXPECT_EQ(nonzero, 3);
    }
    if (c.centre) {
      EXPECT_EQ(estimate(1), 0.0);
    }
  }
}
