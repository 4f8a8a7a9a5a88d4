/*
 * Checks find_tuning_constant and find_tuning_constant_nw, which fit a lasso at a lambda set by
 * the user or bisect for the lambda that selects k predictors, the grand mean included. The
 * expected values come from glmnet reference fits, from a design of eight persons small enough to
 * solve by hand, and from simulated data with known causal SNPs. The searches read the global cfg
 * and sd, so the fixture resets both around each test, and a test sets up its study before it
 * calls a search. Outputs start at -7 wherever a test must tell a written value from an untouched
 * one.
 */
#include "support/tuning_constant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "lasso_fixture.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::analysis_support;
using lasso_fixture::filled;

namespace {

// The float 0.99 widened to double. A lambda outside the range is replaced with this multiple of
// lambda_max; the double 0.99 differs by about 1e-8, far more than the 1e-12 * lambda_max the
// comparison allows.
constexpr double widened_099 = 0.9900000095367432;

// What one search returned. No search here should return -7, so an output that was never assigned
// fails its comparison.
struct Outcome {
  int32_t selected = -7;
  int32_t best = -7;
  int32_t error = -7;
  double lambda_group = -7.0;
  double lambda_l1 = -7.0;
  FArray<double, 1> estimate;
};

// Holds the run files and clears the global state before and after each test, so that no setting
// leaks into the next one. Tests that loop over messages replace run for each case, because they
// compare the whole output.
struct Search : ::testing::Test {
  std::unique_ptr<testing_support::RunFiles> run;
  void SetUp() override {
    reset_constants();
    reset_shared_data();
    run.reset();
    run = std::make_unique<testing_support::RunFiles>("tuning_constant");
  }
  void TearDown() override {
    run.reset();
    reset_constants();
    reset_shared_data();
  }

  // The length the estimate vector must have. An x without columns carries no count of its own, so
  // the count is then the trait's predictors plus the binary SNPs.
  static int64_t predictors(const FArray<double, 2>& x) {
    return x.size(2) == 0 ? sd.quantitative_trait(1).predictors + cfg.binary_snps : x.size(2);
  }
  // One fit at the tuning constant of a glmnet reference fit, its leading persons excluded.
  static Outcome search_at_user_value(const lasso_fixture::GlmnetFit& f, const FArray<double, 2>& x,
                                      const FArray<double, 1>& y) {
    // Stays empty when nobody is excluded. Otherwise it has one flag per person, and true marks a
    // person left out of the fit.
    FArray<bool, 1> response_filter;
    if (f.excluded > 0) {
      response_filter = filled(y.size(), false);
      for (int32_t i = 1; i <= f.excluded; ++i) response_filter(i) = true;
    }
    // Entry 2 is the L1 constant: its value comes back as lambda_l1. The flag marks it as given by
    // the user, so it is fitted as it stands instead of being searched for.
    cfg.tuning_constant_set(2) = 1;
    cfg.tuning_constant(2) = f.lambda;
    // The tiny eps makes the fit converge far below the 1e-5 to which the estimates are compared
    // with glmnet.
    return search(5, x, y, 1e-14, response_filter);
  }
  static Outcome search(int32_t k, const FArray<double, 2>& x, const FArray<double, 1>& y, double eps = 1e-8,
                        const FArray<bool, 1>& response_filter = {}) {
    Outcome o;
    const int64_t p = predictors(x);
    // Sized before the call because the search checks this length against the design and refuses a
    // mismatch.
    o.estimate = filled(p, -7.0);
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    find_tuning_constant(stream, k, 1, eps, filled<int32_t>(p, 0), {}, response_filter, x, y,
                         o.selected, o.best, o.error, o.lambda_group, o.lambda_l1, o.estimate);
    return o;
  }
};

// Eight persons, the grand mean and two orthogonal SNPs with equal effects: x'r = 8 for both, so
// lambda_max = 8 and both SNPs enter together (estimates (8 - lambda) / 8, exact after two
// sweeps): the selected count jumps from 1 to 3. The fits use a tiny eps so that the estimates
// of the bisection's last trials, near 2^-40, still count.
constexpr double tiny_eps = 1e-300;

// Fills y with 5, 3, 3, 1 twice. Both SNP columns sum to zero and are orthogonal to each other, so
// the intercept stays 3 at every lambda and each SNP is shrunk on its own. The residuals 2, 0, 0,
// -2 about the mean give x'r = 4 in each half, 8 in total.
void orthogonal_pair(FArray<double, 2>& x, FArray<double, 1>& y) {
  lasso_fixture::set_up(8, 1, 2, 1);
  x.allocate(8, 3);
  y.allocate(8);
  for (int i = 1; i <= 8; ++i) {
    x(i, 1) = 1.0;
    x(i, 2) = i % 2 == 1 ? 1.0 : -1.0;
    x(i, 3) = (i - 1) % 4 < 2 ? 1.0 : -1.0;
    y(i) = 3.0 + x(i, 2) + x(i, 3);
  }
}

}  // namespace

// ---- Agreement with glmnet ----

TEST_F(Search, UserValueFitsAgreeWithGlmnet) {
  const auto& ref = lasso_fixture::glmnet_reference();
  // An assertion that ends the test, since an empty list of fits would let the loop pass without
  // comparing anything.
  ASSERT_EQ(ref.fits.size(), 10u);
  for (const auto& f : ref.fits) {
    SCOPED_TRACE(f.family + (f.weighted ? " weighted " : " unit ") + std::to_string(f.lambda));
    FArray<double, 2> x;
    FArray<double, 1> y;
    lasso_fixture::set_up_reference(f.family == "linear", x, y);
    if (f.weighted)
      for (int32_t s = 1; s <= ref.p; ++s) sd.snp_locus(s).weight = ref.weights[s - 1];
    const Outcome o = search_at_user_value(f, x, y);
    EXPECT_EQ(o.error, 0);
    // Exact equality: a user value inside the range must be neither rounded nor replaced, in the
    // result or in the record. The group penalty is zero because no groups are in play.
    EXPECT_EQ(o.lambda_l1, f.lambda);
    EXPECT_EQ(o.lambda_group, 0.0);
    EXPECT_EQ(cfg.tuning_constant(2), f.lambda);
    // Estimate 1 is the intercept, so SNP s stands at s + 1, while the reference arrays count from
    // 0.
    EXPECT_NEAR(o.estimate(1), f.intercept, 1e-5);
    for (int32_t s = 1; s <= ref.p; ++s) EXPECT_NEAR(o.estimate(s + 1), f.beta[s - 1], 1e-5) << "SNP " << s;
  }
  EXPECT_EQ(sd.run_status.stop_program, 0);
}

// The reference study with SNP 2 written as a covariate from the origin -offset (the trait's
// second named predictor, penalised like a SNP): the intercept is not penalised, so the lasso is
// glmnet's whatever the offset, its intercept moved by the offset times the covariate's estimate.
TEST_F(Search, CovariateFromAnyOriginAgreesWithGlmnet) {
  const auto& ref = lasso_fixture::glmnet_reference();
  constexpr int32_t covariate = 2;
  for (const auto& f : ref.fits) {
    if (f.weighted) continue;
    for (const double offset : {1e4, 1e6, 1e8}) {
      SCOPED_TRACE(f.family + " " + std::to_string(f.lambda) + " excluded " + std::to_string(f.excluded) +
                   " offset " + std::to_string(offset));
      const bool linear = f.family == "linear";
      // Two named predictors, the grand mean and the covariate, and the p - 1 remaining SNPs fill
      // the p + 1 columns of x.
      lasso_fixture::set_up(ref.n, 2, ref.p - 1, linear ? 1 : 2);
      FArray<double, 2> x(ref.n, ref.p + 1);
      FArray<double, 1> y(ref.n);
      for (int32_t i = 1; i <= ref.n; ++i) {
        x(i, 1) = 1.0;
        x(i, 2) = ref.x[i - 1][covariate - 1] + offset;
        // The other SNPs close up behind the covariate: SNP 1 goes to column 3, SNP 2 is skipped,
        // SNP 3 goes to column 4. The comparison below walks the columns in the same order.
        int32_t column = 3;
        for (int32_t s = 1; s <= ref.p; ++s)
          if (s != covariate) x(i, column++) = ref.x[i - 1][s - 1];
        y(i) = linear ? ref.y_linear[i - 1] : ref.y_case[i - 1];
      }
      const Outcome o = search_at_user_value(f, x, y);
      EXPECT_EQ(o.error, 0);
      EXPECT_EQ(cfg.tuning_constant(2), f.lambda);
      // Adding the offset to x adds offset * effect to the fitted value, which the intercept must
      // take back. At an offset of 1e8 an error of 1e-5 in the effect moves the intercept by 1000,
      // hence the scaled tolerance.
      const double effect = f.beta[covariate - 1];
      EXPECT_NEAR(o.estimate(2), effect, 1e-5);
      // To the precision of the effect, which the offset multiplies.
      EXPECT_NEAR(o.estimate(1), f.intercept - offset * effect, 1e-5 * (1.0 + offset));
      int64_t column = 3;
      for (int32_t s = 1; s <= ref.p; ++s)
        if (s != covariate) EXPECT_NEAR(o.estimate(column++), f.beta[s - 1], 1e-5) << "SNP " << s;
    }
  }
  EXPECT_EQ(sd.run_status.stop_program, 0);
}

TEST_F(Search, UserValuesOutsideTheRangeAreReplaced) {
  // lambda_max is n times glmnet's first lambda; it shows through the replaced user value.
  const auto& ref = lasso_fixture::glmnet_reference();
  for (const bool linear : {true, false}) {
    const double lambda_max = ref.lambda_max.at(linear ? "linear" : "logistic");
    // A value within the range is used unchanged. Zero is fitted at half of lambda_max without a
    // warning, and the record keeps its zero. A value above lambda_max or below zero gives a
    // warning and is replaced.
    struct Case {
      double t;
      double expected;  // the fitted lambda
      const char* warning;
    } cases[] = {
        {0.3 * lambda_max, 0.3 * lambda_max, nullptr},
        {0.0, 0.5 * lambda_max, nullptr},
        {2.0 * lambda_max, widened_099 * lambda_max, " *** WARNING *** THE USER-SPECIFIED LAMBDA IS TOO LARGE."},
        {-1.0, widened_099 * lambda_max, " *** WARNING *** THE USER-SPECIFIED LAMBDA IS TOO SMALL."},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.t) + (linear ? " linear" : " logistic"));
      // Destroys the old run files first; make_unique alone would build the new ones, under the
      // same name, while the old ones still existed.
      run.reset();
      run = std::make_unique<testing_support::RunFiles>("tuning_constant");
      FArray<double, 2> x;
      FArray<double, 1> y;
      lasso_fixture::set_up_reference(linear, x, y);
      cfg.tuning_constant_set(2) = 1;
      cfg.tuning_constant(2) = c.t;
      const Outcome o = search(1, x, y);
      EXPECT_EQ(o.error, 0);
      EXPECT_NEAR(o.lambda_l1, c.expected, 1e-12 * lambda_max);
      if (c.warning == nullptr) {
        EXPECT_EQ(cfg.tuning_constant(2), c.t);
        EXPECT_EQ(run->output(), "");
      } else {
        // After a replacement the record holds the lambda that was really fitted, not the user's
        // value.
        EXPECT_EQ(cfg.tuning_constant(2), o.lambda_l1);
        EXPECT_EQ(run->output(), std::string("\n") + c.warning +
                                     "\n IT HAS BEEN REPLACED WITH A VALUE SLIGHTLY LESS THAN AN ESTIMATE OF"
                                     "\n THE LARGEST LAMBDA THAT ALLOWS ANY PREDICTORS TO ENTER THE MODEL.\n");
      }
    }
  }
}

// ---- The bisection ----

TEST_F(Search, BisectionOutcomes) {
  const double two40 = std::ldexp(1.0, -40);
  // The bracket starts as 0 to 8 and the first trial is 4. Any lambda between them selects 3, so k
  // = 2 overshoots each time and the trials climb to 8 (1 - 2^-40) at the fortieth, while k = 6
  // undershoots and they fall to 8 * 2^-40. With k = 0 the closing fit at 8 leaves the grand mean
  // alone and reports an error. The field best is the smallest count above k seen, and stays at
  // the largest int32_t when there was none.
  struct Case {
    const char* what;
    int32_t k;
    double proportion;
    int32_t error, selected, best;
    double lambda_l1;
  } cases[] = {
      {"first trial hits k", 3, 1.0, 0, 3, 2147483647, 4.0},
      {"trial 40 accepts a miss of 2", 2, 1.0, 0, 3, 3, 8.0 * (1.0 - two40)},
      {"every trial overshoots: closing fit at lambda_max", 0, 1.0, 1, 1, 3, 8.0},
      {"every trial undershoots: no overshoot recorded", 6, 1.0, 1, 3, 2147483647, 8.0 * two40},
      {"a whole group above k is accepted", 2, 0.5, 0, 3, 2147483647, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FArray<double, 2> x;
    FArray<double, 1> y;
    orthogonal_pair(x, y);
    if (c.proportion < 1.0) lasso_fixture::group_snps(1, 2);
    cfg.lasso_proportion = c.proportion;
    const Outcome o = search(c.k, x, y, tiny_eps);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.selected, c.selected);
    EXPECT_EQ(o.best, c.best);
    EXPECT_EQ(o.lambda_l1, c.lambda_l1);
    // The proportion splits one penalty into an L1 and a group part: at 1 the group part is 0, at
    // 0.5 both parts are equal, here 2 and 2.
    EXPECT_EQ(o.lambda_group, o.lambda_l1 * (1.0 - c.proportion) / c.proportion);
    EXPECT_NEAR(o.estimate(1), 3.0, 1e-12);
    if (c.proportion == 1.0) {
      // Exact because the lambdas are built from powers of two: 4 gives 0.5, 8 (1 - 2^-40) gives
      // 2^-40 and 8 gives 0. With a group penalty this formula no longer holds, so the other
      // branch checks just that the two equal effects stay equal.
      EXPECT_EQ(o.estimate(2), (8.0 - o.lambda_l1) / 8.0);
      EXPECT_EQ(o.estimate(3), o.estimate(2));
    } else {
      EXPECT_NEAR(o.estimate(2), o.estimate(3), 1e-12);
    }
  }
}

TEST_F(Search, FiveCausalSnpsGiveSixSelected) {
  // 400 persons, 60 SNPs, five of them causal; k = 6 counts the grand mean.
  for (const bool linear : {true, false}) {
    SCOPED_TRACE(linear ? "linear" : "logistic");
    const int32_t n = 400, snps = 60;
    lasso_fixture::set_up(n, 1, snps, linear ? 1 : 2);
    std::mt19937 gen(20261214);
    // Maps the 32-bit draws strictly inside (0, 1), so the logarithm taken below is never that of
    // zero.
    auto uniform = [&gen] { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };
    FArray<double, 2> x(n, snps + 1);
    FArray<double, 1> y(n);
    const int causal[] = {4, 13, 27, 41, 55};
    for (int32_t i = 1; i <= n; ++i) {
      x(i, 1) = 1.0;
      double eta = linear ? 1.0 : -0.2;
      for (int32_t s = 1; s <= snps; ++s) {
        // The allele frequency q runs from 0.15 to 0.45 with s, and the genotypes -1, 0, 1 come in
        // Hardy-Weinberg proportions. For SNP 4, q = 0.35: u below 0.4225 gives -1, u below 0.8775
        // gives 0, the rest 1.
        const double q = 0.15 + 0.3 * (s % 7) / 6.0;
        const double u = uniform();
        x(i, s + 1) = u < (1 - q) * (1 - q) ? -1.0 : (u < 1 - q * q ? 0.0 : 1.0);
      }
      for (int c : causal) eta += (linear ? 0.6 : 1.0) * x(i, c + 1);
      if (linear) {
        // A standard normal draw by the Box-Muller formula, from two uniform draws.
        const double normal = std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
        y(i) = eta + normal;
      } else {
        y(i) = uniform() < 1.0 / (1.0 + std::exp(-eta)) ? 1.0 : 0.0;
      }
    }
    const Outcome o = search(6, x, y);
    EXPECT_EQ(o.error, 0);
    EXPECT_EQ(o.selected, 6);
    // With the grand mean and five causal SNPs in a count of six, no room is left for a SNP
    // without an effect.
    for (int c : causal) EXPECT_NE(o.estimate(c + 1), 0.0) << "SNP " << c;
  }
}

// ---- Dimension checks ----

TEST_F(Search, DimensionChecksInOrder) {
  // Case i breaks check i and every later one; the first message is the one written.
  const char* lines[] = {
      " *** ERROR *** IN LASSO ANALYSIS, THE DIMENSION OF THE RESPONSE VECTOR IS NOT THE NUMBER OF INDIVIDUALS IN THE STUDY.",
      " *** ERROR *** IN LASSO ANALYSIS, THE DESIGN MATRIX AND RESPONSE VECTOR DO NOT HAVE COMPATIBLE DIMENSIONS.",
      " *** ERROR *** IN LASSO ANALYSIS, THE RESPONSE VECTOR AND ITS FILTER DO NOT HAVE SIMILAR DIMENSIONS.",
      " *** ERROR *** IN LASSO ANALYSIS, THE DESIGN MATRIX AND ITS FILTER DO NOT HAVE SIMILAR DIMENSIONS.",
      " *** ERROR *** IN LASSO ANALYSIS, THE DESIGN AND SNP_MODEL MATRICES DO NOT HAVE SIMILAR DIMENSIONS.",
      " *** ERROR *** IN LASSO ANALYSIS, THE DESIGN AND OUTPUT MATRICES DO NOT HAVE SIMILAR DIMENSIONS.",
  };
  // The interaction search takes no SNP model matrix, so it has no message for that check and the
  // loop skips the case.
  const char* interaction_lines[] = {
      " *** ERROR *** IN LASSO INTERACTION ANALYSIS, THE DIMENSION OF THE RESPONSE VECTOR IS NOT THE NUMBER OF INDIVIDUALS IN THE STUDY.",
      " *** ERROR *** IN LASSO INTERACTION ANALYSIS, THE DESIGN MATRIX AND RESPONSE VECTOR DO NOT HAVE COMPATIBLE DIMENSIONS.",
      " *** ERROR *** IN LASSO INTERACTION ANALYSIS, THE RESPONSE VECTOR AND ITS FILTER DO NOT HAVE SIMILAR DIMENSIONS.",
      " *** ERROR *** IN LASSO INTERACTION ANALYSIS, THE DESIGN MATRIX AND ITS FILTER DO NOT HAVE SIMILAR DIMENSIONS.",
      nullptr,
      " *** ERROR *** IN LASSO INTERACTION ANALYSIS, THE DESIGN AND OUTPUT MATRICES DO NOT HAVE SIMILAR DIMENSIONS.",
  };
  for (int check = 0; check < 6; ++check) {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    for (const bool interaction : {false, true}) {
      if (interaction && interaction_lines[check] == nullptr) continue;
      SCOPED_TRACE(std::to_string(check) + (interaction ? " interaction" : ""));
      run.reset();
      run = std::make_unique<testing_support::RunFiles>("tuning_constant");
      FArray<double, 2> x;
      FArray<double, 1> y;
      orthogonal_pair(x, y);  // 8 persons, 3 predictors
      // Each condition holds for its own check and the earlier cases, which leaves the later
      // dimensions wrong as well. In case 2 the people and x are right, but the response filter
      // has 7 entries for 8 persons, and the predictor filter, SNP model and estimate are wrong
      // too; the response filter's message must win.
      if (check <= 0) cfg.people = 9;
      // Must follow orthogonal_pair, which allocates x with 8 rows.
      if (check <= 1) x.allocate(7, 3);
      const FArray<bool, 1> response_filter = filled(check <= 2 ? 7 : 8, false);
      const FArray<bool, 1> predictor_filter = filled(check <= 3 ? 2 : 3, true);
      const FArray<int32_t, 1> snp_model = filled<int32_t>(check <= 4 ? 4 : 3, 0);
      FArray<double, 1> estimate = filled(check <= 5 ? 2 : 3, -7.0);
      int32_t selected = -7, best = -7, error = -7;
      double lambda_group = -7.0, lambda_l1 = -7.0;
      if (interaction)
        find_tuning_constant_nw(1, 1e-8, predictor_filter, response_filter, x, y, selected, best, error, estimate);
      else
        find_tuning_constant(stream, 1, 1, 1e-8, snp_model, predictor_filter, response_filter, x, y,
                             selected, best, error, lambda_group, lambda_l1, estimate);
      // A refusal sets the error and writes its message but leaves every other output as it was,
      // and the stop flag stays 0 although the message speaks of termination.
      EXPECT_EQ(error, 1);
      EXPECT_EQ(run->output(),
                std::string("\n") + (interaction ? interaction_lines : lines)[check] + "\n PARLIX TERMINATED!\n");
      EXPECT_EQ(selected, -7);
      EXPECT_EQ(best, -7);
      EXPECT_EQ(lambda_group, -7.0);
      EXPECT_EQ(lambda_l1, -7.0);
      for (int64_t j = 1; j <= estimate.size(); ++j) EXPECT_EQ(estimate(j), -7.0);
      EXPECT_EQ(sd.run_status.stop_program, 0);
    }
  }
}

// ---- The interaction analysis' search ----

TEST_F(Search, InteractionSearch) {
  // The same design and bisection as above: k = 3 is met at the first trial, 4, with estimates of
  // 0.5, and k = 0 ends in the closing fit at 8, where both SNP estimates are 0.
  struct Case {
    int32_t k;
    int32_t error, selected, best;
    double lambda;  // of the last fit, shown by the estimates (8 - lambda) / 8
  } cases[] = {
      {3, 0, 3, 2147483647, 4.0},
      {0, 1, 1, 3, 8.0},
  };
  for (const auto& c : cases) {
    FArray<double, 2> x;
    FArray<double, 1> y;
    orthogonal_pair(x, y);
    FArray<double, 1> estimate(3);
    int32_t selected = -7, best = -7, error = -7;
    find_tuning_constant_nw(c.k, tiny_eps, {}, {}, x, y, selected, best, error, estimate);
    EXPECT_EQ(error, c.error) << c.k;
    EXPECT_EQ(selected, c.selected) << c.k;
    EXPECT_EQ(best, c.best) << c.k;
    EXPECT_EQ(estimate(1), 3.0);
    EXPECT_EQ(estimate(2), (8.0 - c.lambda) / 8.0) << c.k;
    EXPECT_EQ(estimate(3), (8.0 - c.lambda) / 8.0) << c.k;
  }
}
