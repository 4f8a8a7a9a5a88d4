// The variance-component search on a trait of pure noise beside another and on a trait that copies
// another up to a little noise, against an independent maximiser of the same likelihood
// (multitrait_maximum.py, numpy and scipy), on the first 60 families of tests/data/polygenic with
// their traits changed by rescaled_traits.py. A trait multiplied by c adds −ln c per measured value
// to the log-likelihood. variance_search_dependence_test.cpp has traits that depend on each other
// more loosely; copies closer than about 4e-5 of the standard deviation are refused before a fit
// (unbounded_likelihood_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../support/binary_run.h"
#include "../support/rescaled_studies.h"
#include "../support/run_files.h"

using namespace parlix::testing_support;

namespace {

using NearCopies = RescaledStudy;

// The estimate and standard errors of the covariance row of the two traits and the class ("AT
// BOUND" in place of the errors reads as none).
std::vector<std::string> covariance_row(const std::string& output, const std::string& first, const std::string& second,
                                        const std::string& kind) {
  std::istringstream in(from_marker(output, "SUMMARY FOR COVARIANCE PARAMETERS"));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f = fields_of(line);
    if (f.size() >= 4 && f[0] == first && f[1] == second && f[2] == kind) return {f.begin() + 3, f.end()};
  }
  return {};
}

// Y4 replaced by noise of mean 5 and variance 1 (seed 4), beside Y1: Y4's additive variance is at
// its bound, where the additive loadings under it are left undetermined; the fit used to call the
// parameters inseparable and Y4's additive variance NOT ESTIMABLE. Now the variance and the
// covariance it carries are AT BOUND, every other row keeps its estimate and errors, Y4's
// environmental variance has those of Y4 fitted alone, and the fit is at the independent maximum.
TEST_F(NearCopies, VarianceAtItsBoundBesideAnotherTrait) {
  write_study("noise.ped", "--families 60 --noise --seed 4");
  const IndependentMaximum maximum = independent_maximum("noise.ped", "10 7");
  ASSERT_EQ(maximum.covariances.size(), 6u);
  std::string alone;
  user_fit("noise.ped", "TRAIT = Y4, GRAND, SEX\n", &alone);
  std::string output;
  EXPECT_NEAR(user_fit("noise.ped", "TRAIT = Y4, GRAND, SEX\nTRAIT = Y1, GRAND, SEX\n", &output),
              maximum.loglikelihood, 2e-6);
  EXPECT_EQ(output.find("CANNOT SEPARATE"), std::string::npos) << output;
  const std::vector<double> estimates = covariance_estimates(output, output.find("SUMMARY FOR COVARIANCE"), 6);
  ASSERT_EQ(estimates.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(estimates[k], maximum.covariances[k], 5e-4) << k;
  EXPECT_EQ(covariance_row(output, "Y4", "Y4", "ADDITIVE"), (std::vector<std::string>{"0.0000", "AT", "BOUND"}));
  EXPECT_EQ(covariance_row(output, "Y1", "Y4", "ADDITIVE"), (std::vector<std::string>{"0.0000", "AT", "BOUND"}));
  for (const auto& [a, b, kind] : {std::tuple{"Y1", "Y1", "ADDITIVE"}, std::tuple{"Y4", "Y4", "ENVIRONMENTAL"},
                                   std::tuple{"Y1", "Y4", "ENVIRONMENTAL"}, std::tuple{"Y1", "Y1", "ENVIRONMENTAL"}}) {
    SCOPED_TRACE(std::string(a) + " " + b + " " + kind);
    const std::vector<std::string> row = covariance_row(output, a, b, kind);
    ASSERT_EQ(row.size(), 3u) << output;
    EXPECT_GT(std::stod(row[1]), 0.0);
    EXPECT_LT(std::stod(row[2]), 1.1 * std::stod(row[1]));
  }
  // Y4 alone: " Y4   5   ENVIRONMENTAL   estimate   error".
  const std::vector<std::string> environmental = covariance_row(output, "Y4", "Y4", "ENVIRONMENTAL");
  const std::string own = from_marker(alone, " Y4                    5        ENVIRONMENTAL");
  const std::vector<std::string> fields = fields_of(own.substr(0, own.find('\n')));
  ASSERT_EQ(fields.size(), 5u) << alone;
  EXPECT_EQ(environmental[0], fields[3]);
  EXPECT_EQ(environmental[1], fields[4]);
}

// Y2 a copy of Y1 up to noise of 1e-4 of its standard deviation (a conditional variance of 1e-8 of
// the variance) gives the same maximum whatever its origin and units, that of the independent
// maximiser as far as the two tell the likelihood apart there (about 1e-5); the fit used to stop
// 70 short of it, at a point that moved with the origin.
TEST_F(NearCopies, NearCopyGivesTheSameMaximumInAnyOriginAndUnits) {
  write_study("copy.ped", "--families 60 --near-copy 1e-4");
  const IndependentMaximum maximum = independent_maximum("copy.ped", "7 8");
  const double at_origin = user_fit("copy.ped", two_trait_lines);
  EXPECT_NEAR(at_origin, maximum.loglikelihood, 1e-4);
  for (const auto& [scale, shift] : {std::pair{1.0, 1000.0}, std::pair{1e-3, 5.0}}) {
    SCOPED_TRACE(std::to_string(scale) + " " + std::to_string(shift));
    std::ostringstream changes;
    changes << "--families 60 --near-copy 1e-4 --scale " << scale << " --shift " << shift;
    write_study("changed.ped", changes.str());
    EXPECT_NEAR(user_fit("changed.ped", two_trait_lines), at_origin - maximum.values * std::log(scale), 1e-5);
  }
}

}  // namespace
