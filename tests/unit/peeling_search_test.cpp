// The search on a pedigree likelihood (optimize::peeling_search) over a log-likelihood of the
// test's own for each pedigree of the nuclear families, whose maximum is known in closed form:
//   a x - b softplus(x) - 50 (y - 1)^2,  softplus(x) = log(1 + exp(x)),
// maximal at x = log(a / (b - a)), y = 1. Far from it the log-likelihood is linear in x (slope a,
// or a - b) while it curves steeply in y: a step along the score over both is as short as y
// allows, and from y = 1.125 one scaled to move y by 1 and halved until the log-likelihood rises
// lands at y = 0.875 and back again, x creeping by 0.02 an iteration. From starts hundreds of
// units away the search reaches the maximum in a few dozen iterations. A log-likelihood that
// rises towards a supremum it never reaches (-softplus(-x)) is followed out until the rise can no
// longer be seen, and the search ends there as converged. The same terms of parameters scaled
// from 1e-4 to 300 and mixed, at a log-likelihood of thousands, keep their exact standard errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/peeling_fixture_study.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "model/optimize.h"

#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

double softplus(double x) { return x > 0.0 ? x + std::log1p(std::exp(-x)) : std::log1p(std::exp(x)); }

class PeelingSearch : public PeelingFixtureStudy {
 protected:
  void SetUp() override {
    PeelingFixtureStudy::SetUp();
    read_fixture("nuclear");
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) sd.pedigree_summary(p).status = "PEELING_ENGINE";
  }
};

}  // namespace

TEST_F(PeelingSearch, FarStartsReachTheMaximumOfALikelihoodLinearFarOut) {
  const double a = 1.0, b = 3.0;
  const double x_best = std::log(a / (b - a));
  const double y_best = 1.0;
  struct Start {
    double x, y;
  };
  for (const Start start : std::vector<Start>{{0.0, 0.0}, {-300.0, 1.125}, {-300.0, 0.0}, {300.0, 300.0}, {-20.0, 40.0}, {60.0, -60.0}}) {
    SCOPED_TRACE(std::to_string(start.x) + ", " + std::to_string(start.y));
    FArray<double, 1> par(2);
    par(1) = start.x;
    par(2) = start.y;
    const optimize::PeelingFit fit = optimize::peeling_search(
        [&](const PedigreeView&, double& loglikelihood) {
          const double x = par(1), y = par(2), d = y - 1.0;
          loglikelihood = a * x - b * softplus(x) - 50.0 * d * d;
          return peeling_engine::PeelStatus::computed;
        },
        par, {.maximum_iterations = 100});
    ASSERT_EQ(fit.status, 0);
    EXPECT_TRUE(fit.converged);
    EXPECT_LE(fit.iterations, 40);
    EXPECT_NEAR(fit.estimates(1), x_best, 1e-6);
    EXPECT_NEAR(fit.estimates(2), y_best, 1e-6);
    EXPECT_NEAR(fit.loglikelihood, cfg.pedigrees * (a * x_best - b * softplus(x_best)), 1e-9);
    // The variance of x is that of a x - b softplus(x) alone: 1 / (b p (1 - p)) per pedigree at
    // p = a / b.
    const double p = a / b;
    EXPECT_NEAR(fit.standard_errors(1), std::sqrt(1.0 / (cfg.pedigrees * b * p * (1.0 - p))), 1e-5);
  }
  EXPECT_EQ(output().find("DID NOT CONVERGE"), std::string::npos) << output();
}

TEST_F(PeelingSearch, ALikelihoodRisingWithoutBoundIsFollowedUntilTheRiseCannotBeSeen) {
  FArray<double, 1> par(1);
  const optimize::PeelingFit fit = optimize::peeling_search(
      [&](const PedigreeView&, double& loglikelihood) {
        loglikelihood = -softplus(-par(1));
        return peeling_engine::PeelStatus::computed;
      },
      par, {.maximum_iterations = 100});
  ASSERT_EQ(fit.status, 0);
  EXPECT_TRUE(fit.converged);
  EXPECT_LE(fit.iterations, 40);
  EXPECT_GT(fit.estimates(1), 15.0);
  EXPECT_GT(fit.loglikelihood, -1e-6);
}

// A log-likelihood that rises (linearly, so that the search doubles its steps along the score) up
// to a wall beyond which no pedigree can be evaluated, as where a weight overflows: points beyond
// it are falls, and so is a point a step of the differences away from it, whose score and
// information cannot be taken. The search ends just short of the wall, converged, instead of
// stopping the fit there.
TEST_F(PeelingSearch, APointWhoseDifferencesReachBeyondAWallIsAFall) {
  const double wall = 10.0;
  FArray<double, 1> par(1);
  const optimize::PeelingFit fit = optimize::peeling_search(
      [&](const PedigreeView&, double& loglikelihood) {
        if (par(1) > wall) return peeling_engine::PeelStatus::inconsistent;
        loglikelihood = par(1);
        return peeling_engine::PeelStatus::computed;
      },
      par, {.maximum_iterations = 100});
  ASSERT_EQ(fit.status, 0);
  EXPECT_TRUE(fit.converged);
  EXPECT_LT(fit.estimates(1), wall);
  EXPECT_GT(fit.estimates(1), wall - 1e-3);
  EXPECT_EQ(sd.run_status.inconsistent_pedigree, 0);
}

// Three parameters, t1 = x / 0.001, t2 = (y + z) / 100 and t3 = (y − z) / 300, each in a term
// a t − b softplus(t), with 10,000 taken from each pedigree's log-likelihood: x's error is 1e-5 of
// the others, which are correlated -0.8 and curve less than the rounding of the log-likelihood
// lets differences of the search's fixed steps see. The maximum is at t = log(a / (b − a)) and the
// covariance exactly T⁻¹ diag(1 / (P b p (1 − p))) T⁻ᵀ at p = a / b, P pedigrees. Before, the
// estimates of y and z stopped 0.005 standard errors short and the errors were 1e-4 to 5e-4 off.
TEST_F(PeelingSearch, ErrorsOfEveryScaleAndCorrelationFollowTheCurvature) {
  const double a = 1.0, b = 3.0, t = std::log(a / (b - a));
  const double s1 = 1e-3, s2 = 100.0, s3 = 300.0;
  FArray<double, 1> par(3);
  const optimize::PeelingFit fit = optimize::peeling_search(
      [&](const PedigreeView&, double& loglikelihood) {
        loglikelihood = -1e4;
        for (const double u : {par(1) / s1, (par(2) + par(3)) / s2, (par(2) - par(3)) / s3})
          loglikelihood += a * u - b * softplus(u);
        return peeling_engine::PeelStatus::computed;
      },
      par, {.maximum_iterations = 100});
  ASSERT_EQ(fit.status, 0);
  EXPECT_TRUE(fit.converged);
  const double c = cfg.pedigrees * b * (a / b) * (1.0 - a / b);  // the information of each t
  const double se_x = s1 / std::sqrt(c), se_y = std::sqrt((s2 * s2 + s3 * s3) / (4.0 * c));
  EXPECT_NEAR(fit.estimates(1), s1 * t, 1e-3 * se_x);
  EXPECT_NEAR(fit.estimates(2), 0.5 * (s2 + s3) * t, 1e-3 * se_y);
  EXPECT_NEAR(fit.estimates(3), 0.5 * (s2 - s3) * t, 1e-3 * se_y);
  EXPECT_NEAR(fit.standard_errors(1), se_x, 1e-6 * se_x);
  EXPECT_NEAR(fit.standard_errors(2), se_y, 1e-6 * se_y);
  EXPECT_NEAR(fit.standard_errors(3), se_y, 1e-6 * se_y);
  EXPECT_NEAR(fit.covariance(2, 3) / (se_y * se_y), (s2 * s2 - s3 * s3) / (s2 * s2 + s3 * s3), 1e-6);
}
