// The variance-component search on traits that depend on each other, against an independent
// maximiser of the same likelihood (multitrait_maximum.py, numpy and scipy), on the first 60
// families of tests/data/polygenic with a second trait made from the first (rescaled_traits.py):
// Y1 plus a share of Y2, and Y1 copied in other units. variance_search_near_copy_test.cpp has a
// closer copy and a trait of pure noise.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/binary_run.h"
#include "../support/rescaled_studies.h"
#include "../support/run_files.h"

namespace fs = std::filesystem;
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

// Y2 = 2.54 Y1, both written to 2 decimals, in 60 nuclear families (unitconv_1.ped of
// tests/data/strain_score, unitconv_2.ped of tests/data/variance_fits), on GRAND alone. The fit is
// at the maximum: its log-likelihood is that of the independent maximum evaluated in exact
// rational arithmetic (multitrait_maximum.py --exact) to 1e-5, as the page promises, without a
// warning (the floating-point value of any evaluation, the independent one's as well, is uncertain
// by about 1e-5 where the covariance matrices are as nearly singular as a copy makes them, and the
// independent maximiser's own value read 4e-5 above the exact one). Every row is estimated, and Y1's
// variances have the estimates and errors of an independent fit of (Y1, Y2 − 2.54 Y1), whose
// covariance matrices are far from singular (copied_trait_errors.py): the fit of unitconv_1 used
// to call every row NOT ESTIMABLE, even Y1's total variance, and its observed information not
// positive definite.
TEST(CopiedTraits, CopyInOtherUnitsKeepsTheVariancesTheDataDetermine) {
  struct Study {
    std::string folder;
    std::string name;
  };
  for (const Study& study : {Study{"strain_score", "unitconv_1"}, Study{"variance_fits", "unitconv_2"}}) {
    SCOPED_TRACE(study.name);
    const fs::path dir = scratch_folder(std::string(PARLIX_TEST_DATA) + "/" + study.folder,
                                        {study.name + ".ped", study.name + ".def"});
    const std::string peers = "/usr/bin/python3 '" + std::string(PARLIX_PEERS) + "/";
    ASSERT_EQ(run_in_folder(dir, peers + "multitrait_maximum.py' " + study.name + ".ped 9 10 --grand --exact"), 0)
        << slurp(dir / "peers.log");
    const double exact = number_after(slurp(dir / "peers.log"), "exact");
    fs::remove(dir / "peers.log");
    ASSERT_EQ(run_in_folder(dir, peers + "copied_trait_errors.py' " + study.name + ".ped 9 10 2.54"), 0)
        << slurp(dir / "peers.log");
    std::map<std::string, std::pair<double, double>> reference;
    std::istringstream lines(slurp(dir / "peers.log"));
    for (std::string line; std::getline(lines, line);)
      if (const std::vector<std::string> f = fields_of(line); f.size() == 3)
        reference[f[0]] = {std::stod(f[1]), std::stod(f[2])};
    ASSERT_EQ(reference.size(), 3u);

    const BinaryOutcome run =
        run_control(dir, "run.ctl",
                    "OPTION = 31\nVERBOSE = NO\nLOCUS_FILE = " + study.name + ".def\nPEDIGREE_FILE = " + study.name +
                        ".ped\nOUTPUT_FILE = run.out\nTRAIT = Y1, GRAND\nTRAIT = Y2, GRAND\n");
    const std::string output = slurp(dir / "run.out");
    ASSERT_EQ(run.status, 0) << run.terminal << output;
    EXPECT_NEAR(number_after(output, user_loglikelihood_marker), exact, 1e-5);
    for (const char* absent : {"DID NOT CONVERGE", "NOT ESTIMABLE", "CANNOT SEPARATE", "NOT POSITIVE DEFINITE"})
      EXPECT_EQ(output.find(absent), std::string::npos) << absent;
    struct Row {
      std::string line;
      std::string quantity;
    };
    for (const Row& row : {Row{" Y1                Y1                   ADDITIVE  ", "G11"},
                           Row{" Y1                Y1                   ENVIRONMENTAL  ", "E11"}}) {
      SCOPED_TRACE(row.quantity);
      const std::string from = from_marker(output, row.line);
      ASSERT_FALSE(from.empty()) << output;
      const std::vector<std::string> f = fields_of(from.substr(0, from.find('\n')));
      ASSERT_EQ(f.size(), 6u);
      const auto [estimate, error] = reference.at(row.quantity);
      EXPECT_NEAR(std::stod(f[3]), estimate, 1e-3);
      EXPECT_NEAR(std::stod(f[4]), error, 2e-4 * error);
    }
    const std::string total = from_marker(from_marker(output, " TOTAL VARIANCE OR COVARIANCE"), "\n Y1      ");
    const std::vector<std::string> f = fields_of(total.substr(0, total.find('\n', 1)));
    ASSERT_EQ(f.size(), 3u) << output;
    EXPECT_NEAR(std::stod(f[2]), reference.at("V11").first, 1e-3);
    fs::remove_all(dir);
  }
}

}  // namespace
