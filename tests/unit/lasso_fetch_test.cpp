// The lasso in fetch mode, where every predictor column comes from fetch_predictor_values.
//
// This program links its own fetch_predictor_values in place of the build's: it serves the
// fixture's named predictors (predictor 1 the grand mean, 1.0 for everyone; the others from
// `named_values`) and SNP columns from `codes` under the fetch's contract: one pair per person in
// person order, no pair for a person without a SNP slot, a missing code (3) drawn from the shared
// uniform stream (two draws, in person order) at the first call for its SNP and kept for every
// later call. It records every call, so the tests see which columns the lasso fetches and in which
// order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <span>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "lasso_fixture.h"
#include "probability/rng_draws.h"
#include "support/lasso_columns.h"
#include "support/lasso_descent.h"
#include "support/predictors.h"
#include "support/regression.h"
#include "support/tuning_constant.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::analysis_support;
using lasso_fixture::filled;

namespace fake {
std::vector<std::vector<double>> named_values;  // [predictor - 2][person - 1]
std::vector<std::vector<int>> codes;            // [snp - 1][person - 1], 3 = missing
std::vector<int32_t> calls;
std::map<std::pair<int32_t, int32_t>, int> drawn;  // (snp, person) -> the code drawn
}  // namespace fake

namespace parlix::analysis_support {
void fetch_predictor_values(rng_draws::WichmannHill& stream, int32_t predictor, int32_t trait, int32_t snp_model,
                            int32_t only_observed, const FArray<double, 1>& y, int32_t& count, std::span<double> y_out,
                            std::span<double> x_out) {
  fake::calls.push_back(predictor);
  const int32_t m = sd.quantitative_trait(trait).predictors;
  count = 0;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    double value = 1.0;
    if (predictor > 1 && predictor <= m) {
      value = fake::named_values[predictor - 2][i - 1];
    } else if (predictor > m) {
      if (sd.person(i).typed_at_snps != 1) continue;
      int code = fake::codes[predictor - m - 1][i - 1];
      if (code == 3) {
        const auto key = std::make_pair(predictor - m, i);
        if (!fake::drawn.contains(key)) {
          const double f = sd.snp_locus(predictor - m).allele1_frequency;
          const double u1 = rng_draws::random_uniform(stream);
          const double u2 = rng_draws::random_uniform(stream);
          fake::drawn[key] = u1 <= f && u2 <= f ? 0 : (u1 > f && u2 > f ? 2 : 1);
        }
        code = fake::drawn[key];
      }
      value = code - 1.0;
    }
    y_out[count] = y(i);
    x_out[count] = value;
    ++count;
  }
}
}  // namespace parlix::analysis_support

namespace {

struct FetchMode : ::testing::Test {
  std::unique_ptr<testing_support::RunFiles> run;
  void SetUp() override {
    reset_constants();
    reset_shared_data();
    run.reset();
    run = std::make_unique<testing_support::RunFiles>("lasso_fetch");
    fake::calls.clear();
    fake::drawn.clear();
  }
  void TearDown() override {
    run.reset();
    reset_constants();
    reset_shared_data();
    fake::named_values.clear();
    fake::codes.clear();
  }
};

// n persons, `named` named predictors (grand mean and covariates), `snps` SNPs with complete
// codes, and a response driven by the first SNPs and the covariates.
void study(int32_t n, int32_t named, int32_t snps, bool linear, uint32_t seed, FArray<double, 1>& y) {
  lasso_fixture::set_up(n, named, snps, linear ? 1 : 2);
  std::mt19937 gen(seed);
  auto uniform = [&gen] { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };
  fake::named_values.assign(named - 1, std::vector<double>(n));
  fake::codes.assign(snps, std::vector<int>(n));
  y.allocate(n);
  for (int32_t i = 1; i <= n; ++i) {
    double eta = linear ? 0.4 : -0.2;
    for (int32_t j = 2; j <= named; ++j) {
      fake::named_values[j - 2][i - 1] = uniform() - 0.5;
      eta += 0.8 * fake::named_values[j - 2][i - 1];
    }
    for (int32_t s = 1; s <= snps; ++s) {
      const double u = uniform();
      fake::codes[s - 1][i - 1] = u < 0.36 ? 0 : (u < 0.84 ? 1 : 2);
      if (s <= 3) eta += (s == 2 ? -0.7 : 0.7) * (fake::codes[s - 1][i - 1] - 1.0);
    }
    if (linear) y(i) = eta + std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
    else y(i) = uniform() < 1.0 / (1.0 + std::exp(-eta)) ? 1.0 : 0.0;
  }
  for (int32_t s = 1; s <= snps; ++s) sd.snp_locus(s).allele1_frequency = 0.6;
}

// The same columns as a design matrix.
FArray<double, 2> design(int32_t n, int32_t named, int32_t snps) {
  FArray<double, 2> x(n, named + snps);
  for (int32_t i = 1; i <= n; ++i) {
    x(i, 1) = 1.0;
    for (int32_t j = 2; j <= named; ++j) x(i, j) = fake::named_values[j - 2][i - 1];
    for (int32_t s = 1; s <= snps; ++s) x(i, named + s) = fake::codes[s - 1][i - 1] - 1.0;
  }
  return x;
}

struct Outcome {
  int32_t selected = -7, best = -7, error = -7;
  double lambda_group = -7.0, lambda_l1 = -7.0;
  FArray<double, 1> estimate;
};

Outcome search(int32_t k, const FArray<double, 2>& x, const FArray<double, 1>& y,
               const FArray<bool, 1>& response_filter = {}) {
  Outcome o;
  const int64_t p = sd.quantitative_trait(1).predictors + cfg.binary_snps;
  o.estimate = filled(p, -7.0);
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  find_tuning_constant(stream, k, 1, 1e-8, filled<int32_t>(p, 0), {}, response_filter, x, y,
                       o.selected, o.best, o.error, o.lambda_group, o.lambda_l1, o.estimate);
  return o;
}

void expect_same(const Outcome& a, const Outcome& b) {
  EXPECT_EQ(a.error, b.error);
  EXPECT_EQ(a.selected, b.selected);
  EXPECT_EQ(a.best, b.best);
  EXPECT_EQ(a.lambda_l1, b.lambda_l1);
  ASSERT_EQ(a.estimate.size(), b.estimate.size());
  for (int64_t j = 1; j <= a.estimate.size(); ++j) EXPECT_EQ(a.estimate(j), b.estimate(j)) << j;
}

}  // namespace

TEST_F(FetchMode, FetchedColumnsGiveTheDesignMatrixFit) {
  // Everyone typed, nothing missing: fetching every column is the design-matrix fit.
  for (const bool linear : {true, false}) {
    FArray<double, 1> y;
    study(150, 2, 20, linear, 31, y);
    cfg.retained_non_snp_predictors = 2;  // the covariate is kept too: a start fit
    cfg.retained_non_snp_predictor(2) = 2;
    sd.non_snp_predictor(2).retained = 1;
    const Outcome fetched = search(5, FArray<double, 2>(150, 0), y);
    const Outcome matrix = search(5, design(150, 2, 20), y);
    EXPECT_EQ(fetched.error, 0);
    expect_same(fetched, matrix);
  }
}

TEST_F(FetchMode, PersonsWithoutSnpSlotAreLeftOut) {
  // Persons 3, 10 and 11 are not typed: in fetch mode they are left out exactly as persons
  // excluded by the response filter are in a design-matrix fit of the same columns.
  const int32_t untyped[] = {3, 10, 11};
  for (const bool linear : {true, false}) {
    for (const bool start_fit : {false, true}) {
      SCOPED_TRACE(std::string(linear ? "linear" : "logistic") + (start_fit ? " start fit" : ""));
      FArray<double, 1> y;
      study(120, 2, 15, linear, 37, y);
      if (start_fit) {
        cfg.retained_non_snp_predictors = 2;
        cfg.retained_non_snp_predictor(2) = 2;
        sd.non_snp_predictor(2).retained = 1;
      }
      FArray<bool, 1> filter = filled(120, false);
      for (int32_t i : untyped) filter(i) = true;
      const Outcome matrix = search(4, design(120, 2, 15), y, filter);
      for (int32_t i : untyped) sd.person(i).typed_at_snps = 0;
      const Outcome fetched = search(4, FArray<double, 2>(120, 0), y);
      EXPECT_EQ(fetched.error, 0);
      expect_same(fetched, matrix);
    }
  }
}

TEST_F(FetchMode, RetainedSnpOfADesignMatrixFitLeavesOutPersonsWithoutSlot) {
  // With a design matrix the start fit still fetches the retained SNP: persons 3, 10 and 11,
  // without a SNP slot, have no value in it and are left out of the whole fit, exactly as when the
  // response filter excludes them (without the mend they entered the start fit at score 0).
  const int32_t untyped[] = {3, 10, 11};
  for (const bool linear : {true, false}) {
    SCOPED_TRACE(linear ? "linear" : "logistic");
    FArray<double, 1> y;
    study(120, 1, 15, linear, 53, y);
    cfg.retained_snp_predictors = 1;
    cfg.retained_snp_predictor.allocate(1);
    cfg.retained_snp_predictor(1) = 2;
    sd.snp_locus(2).retained = 1;
    FArray<bool, 1> filter = filled(120, false);
    for (int32_t i : untyped) filter(i) = true;
    const FArray<double, 2> x = design(120, 1, 15);
    const Outcome filtered = search(4, x, y, filter);
    for (int32_t i : untyped) sd.person(i).typed_at_snps = 0;
    const Outcome untyped_persons = search(4, x, y);
    EXPECT_EQ(untyped_persons.error, 0);
    expect_same(untyped_persons, filtered);
  }
}

TEST_F(FetchMode, FetchedColumnsStayAlignedWithThePersons) {
  // Person 2 is not typed; persons 4 and 6 miss their genotype, drawn at the first fetch in
  // person order. Person 5 is excluded by the response filter.
  FArray<double, 1> y;
  study(6, 1, 1, true, 41, y);
  fake::codes[0] = {0, 2, 1, 3, 2, 3};
  sd.snp_locus(1).allele1_frequency = 0.5;
  sd.person(2).typed_at_snps = 0;
  FArray<bool, 1> filter = filled(6, false);
  filter(5) = true;
  const FArray<int32_t, 1> snp_model = filled<int32_t>(2, 0);
  const FArray<double, 2> no_columns(6, 0);
  LassoColumns columns;
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  ASSERT_TRUE(columns.prepare(stream, 1, snp_model, {}, filter, no_columns, y, "LASSO"));
  ASSERT_EQ(columns.predictors(), 2);
  const std::vector<uint8_t> excluded(columns.excluded().begin(), columns.excluded().end());
  EXPECT_EQ(excluded, (std::vector<uint8_t>{0, 1, 0, 0, 1, 0}));
  rng_draws::WichmannHill replay(stream.seeds());
  auto drawn = [&replay](double f) {
    const double u1 = rng_draws::random_uniform(replay), u2 = rng_draws::random_uniform(replay);
    return (u1 <= f && u2 <= f ? 0 : (u1 > f && u2 > f ? 2 : 1)) - 1.0;
  };
  std::span<const double> z;
  ASSERT_TRUE(columns.column(2, z));
  const std::vector<double> first(z.begin(), z.end());
  // Replay the two fill-ins from the same seeds: person 4 first, then person 6.
  const double v4 = drawn(0.5), v6 = drawn(0.5);
  EXPECT_EQ(replay.seeds(), stream.seeds());
  EXPECT_EQ(first, (std::vector<double>{-1.0, 0.0, 0.0, v4, 0.0, v6}));
  // Later fetches give the same column and the persons left out stay at 0.
  for (int fetch = 0; fetch < 5; ++fetch) {
    ASSERT_TRUE(columns.column(2, z));
    EXPECT_EQ(std::vector<double>(z.begin(), z.end()), first);
  }
  // The named predictor (grand mean) is 0 for the persons left out as well.
  ASSERT_TRUE(columns.column(1, z));
  EXPECT_EQ(std::vector<double>(z.begin(), z.end()), (std::vector<double>{1.0, 0.0, 1.0, 1.0, 0.0, 1.0}));
}

TEST_F(FetchMode, ColumnsAreFetchedAsTheDescentVisitsThem) {
  // A penalty that keeps every SNP at 0: sweep 1 is full, sweep 2 visits the selected predictors
  // (and the retained ones), it converges, and a last full sweep confirms.
  struct Case {
    const char* what;
    bool warm;
    int32_t filtered;     // predictor left out by the filter, 0 = none
    int32_t retained;     // a retained SNP predictor, 0 = none
    std::vector<int32_t> calls;
  } cases[] = {
      {"cold start", false, 0, 0, {1, 2, 3, 4, 1, 1, 2, 3, 4}},
      {"warm start at zero", true, 0, 0, {1, 2, 3, 4, 1, 2, 3, 4, 1, 1, 2, 3, 4}},
      {"filtered predictor", true, 3, 0, {1, 2, 4, 1, 2, 4, 1, 1, 2, 4}},
      {"retained predictor", false, 0, 4, {1, 2, 3, 4, 1, 4, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FArray<double, 1> y;
    study(30, 1, 3, true, 43, y);
    fake::calls.clear();
    FArray<bool, 1> filter;
    if (c.filtered != 0) {
      filter = filled(4, true);
      filter(c.filtered) = false;
    }
    FArray<int32_t, 1> retained = filled<int32_t>(4, 0);
    retained(1) = 1;
    if (c.retained != 0) retained(c.retained) = 1;
    FArray<double, 1> estimate = filled(4, 0.0);
    int32_t selected = -7, largest_group = -7;
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    lasso_penalized_regression(stream, 100, 1, c.warm ? 1 : 0, 0.0, 1e6, 1e-8,
                               filled<int32_t>(4, 0), retained, filter, {}, FArray<double, 2>(30, 0), y, selected,
                               largest_group, estimate);
    EXPECT_EQ(fake::calls, c.calls);
    EXPECT_EQ(selected, c.retained != 0 ? 2 : 1);
  }
}

TEST_F(FetchMode, StartFitOfTheRetainedPredictors) {
  // Grand mean and a retained covariate: lambda_max comes from the residuals of their regression
  // fit. It shows through a user value that is too large.
  for (const bool linear : {true, false}) {
    run.reset();
    run = std::make_unique<testing_support::RunFiles>("lasso_fetch");
    FArray<double, 1> y;
    study(100, 2, 10, linear, 47, y);
    cfg.retained_non_snp_predictors = 2;
    cfg.retained_non_snp_predictor(2) = 2;
    sd.non_snp_predictor(2).retained = 1;
    sd.snp_locus(4).weight = 0.5;
    const FArray<double, 2> x = design(100, 2, 10);
    FArray<double, 2> retained_columns(100, 2);
    for (int i = 1; i <= 100; ++i) retained_columns(i, 1) = x(i, 1), retained_columns(i, 2) = x(i, 2);
    FArray<double, 1> beta(2), residual(100);
    double unused = 0.0;
    int32_t error = 0;
    if (linear) multiple_linear_regression(retained_columns, y, beta, residual, unused, error);
    else multiple_logistic_regression(retained_columns, y, beta, residual, unused, error);
    ASSERT_EQ(error, 0);
    double lambda_max = 0.0;
    for (int j = 2; j <= 12; ++j) {
      double s = 0.0;
      for (int i = 1; i <= 100; ++i) s += x(i, j) * residual(i);
      lambda_max = std::max(lambda_max, std::abs(s) * (j == 6 ? 0.5 : 1.0));
    }
    cfg.tuning_constant_set(2) = 1;
    cfg.tuning_constant(2) = 1e9;
    fake::calls.clear();
    const Outcome o = search(3, FArray<double, 2>(100, 0), y);
    EXPECT_EQ(o.error, 0);
    EXPECT_NEAR(cfg.tuning_constant(2), 0.9900000095367432 * lambda_max, 1e-12 * lambda_max);
    // The grand mean and the covariate were fetched for the covariate's origin, then the start fit
    // fetched the two retained columns, then lambda_max every penalised one.
    ASSERT_GE(fake::calls.size(), 15u);
    EXPECT_EQ(std::vector<int32_t>(fake::calls.begin(), fake::calls.begin() + 15),
              (std::vector<int32_t>{1, 2, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  }
}
