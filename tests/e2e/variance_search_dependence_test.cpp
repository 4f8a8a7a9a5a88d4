// The variance-component search on traits that depend on each other, against an independent
// maximiser of the same likelihood (multitrait_maximum.py, numpy and scipy), on the first 60
// families of tests/data/polygenic with a second trait made from the first (rescaled_traits.py):
// Y1 plus a share of Y2, and Y1 copied in other units. variance_search_near_copy_test.cpp has a
// closer copy and a trait of pure noise.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/rescaled_studies.h"
#include "../support/run_files.h"

using namespace parlix::testing_support;

namespace {

using DependentTraits = RescaledStudy;

// The covariance estimates of the first estimate summary of an option 20 model 1 run (the null
// fit) of the two traits of `pedigree`, after checking that the run ended well and converged.
std::vector<double> null_fit_covariances(const std::filesystem::path& dir, const std::string& pedigree) {
  const BinaryOutcome run =
      run_control(dir, "run.ctl", polygenic_control(pedigree, "OPTION = 20\nMODEL = 1\n" + two_trait_lines));
  const std::string output = slurp(dir / "run.out");
  EXPECT_EQ(run.status, 0) << run.terminal << output;
  EXPECT_EQ(output.find("DID NOT CONVERGE"), std::string::npos) << output;
  const std::size_t first = output.find("SUMMARY FOR COVARIANCE PARAMETERS");
  if (first == std::string::npos) return {};
  return covariance_estimates(output, first, 6);
}

// Option 20's null fits of Y1 and Y1 + 0.3 Y2 (r 0.975) used to stop with "THE NULL MODEL DID NOT
// REACH A MAXIMUM" while option 31 was at the maximum; both now reach the independent maximum (its
// covariances to 5e-4).
TEST_F(DependentTraits, StronglyCorrelatedTraitsInTheNullFitsOfOptionTwenty) {
  write_study("mixed.ped", "--families 60 --mix 0.3");
  const IndependentMaximum maximum = independent_maximum("mixed.ped", "7 8");
  ASSERT_EQ(maximum.covariances.size(), 6u);
  EXPECT_NEAR(user_fit("mixed.ped", two_trait_lines), maximum.loglikelihood, 2e-6);
  const std::vector<double> estimates = null_fit_covariances(dir, "mixed.ped");
  ASSERT_EQ(estimates.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(estimates[k], maximum.covariances[k], 5e-4) << k;
}

// Y2 = 2.54 Y1 rounded to 2 decimals (a trait copied in other units) used to stop 10 short of the
// maximum with rows NOT ESTIMABLE under option 31, and to stop option 20; both now reach the
// independent maximum (to 1e-5: the environmental covariance matrix is singular but for the
// rounding, 10⁻⁷ of the variance) with every row estimated.
TEST_F(DependentTraits, TraitCopiedInOtherUnitsReachesTheMaximum) {
  write_study("copied.ped", "--families 60 --copy 2");
  const IndependentMaximum maximum = independent_maximum("copied.ped", "7 8");
  ASSERT_EQ(maximum.covariances.size(), 6u);
  std::string output;
  EXPECT_NEAR(user_fit("copied.ped", two_trait_lines, &output), maximum.loglikelihood, 1e-5);
  for (const std::vector<double>& estimates :
       {covariance_estimates(output, output.find("SUMMARY FOR COVARIANCE PARAMETERS"), 6),
        null_fit_covariances(dir, "copied.ped")}) {
    ASSERT_EQ(estimates.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k)
      EXPECT_NEAR(estimates[k], maximum.covariances[k], 2e-3 * (1 + maximum.covariances[k])) << k;
  }
}

}  // namespace
