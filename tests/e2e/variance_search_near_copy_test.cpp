// The variance-component search on a trait of pure noise beside another and on a trait that copies
// another up to a little noise, against an independent maximiser of the same likelihood
// (multitrait_maximum.py, numpy and scipy), on the first 60 families of tests/data/polygenic with
// their traits changed by rescaled_traits.py. A trait multiplied by c adds −ln c per measured value
// to the log-likelihood. variance_search_dependence_test.cpp has traits that depend on each other
// more loosely; copies closer than about 4e-5 of the standard deviation are refused before a fit
// (unbounded_likelihood_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../support/binary_run.h"
#include "../support/rescaled_studies.h"
#include "../support/run_files.h"

namespace fs = std::filesystem;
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

// Y1 beside Y4 replaced by noise (y4noise.ped of tests/data/variance_fits, Y4's additive variance
// 0.0071 of 0.956), the TRAIT lines in both orders: every row has the same estimate and errors,
// those of an independent maximiser in the factorisation that takes the row's traits first
// (tests/peers/leading_trait_errors.py). With Y4 first Y1's additive variance had the second-order
// error 18.7576 for 0.4615 (and the additive covariance 1.1482 for 0.1033): Y1's loadings were
// those under Y4's, all but 0, and their own covariances large.
TEST(TraitOrder, StandardErrorsAreTheSameInEitherOrder) {
  const std::string data = std::string(PARLIX_TEST_DATA) + "/variance_fits";
  const fs::path dir = scratch_folder(data, {"y4noise.ped", "y4noise.def"});
  ASSERT_EQ(run_in_folder(dir, "/usr/bin/python3 '" + std::string(PARLIX_PEERS) +
                                   "/leading_trait_errors.py' y4noise.ped 7 10 --grand"),
            0)
      << slurp(dir / "peers.log");
  // The reference's rows: class, then the traits by their place in the command (1 Y1, 2 Y4).
  const std::map<std::string, std::string> names = {{"G", "ADDITIVE"}, {"E", "ENVIRONMENTAL"}, {"1", "Y1"}, {"2", "Y4"}};
  std::istringstream reference(slurp(dir / "peers.log"));
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(reference, line);) rows.push_back(fields_of(line));
  ASSERT_EQ(rows.size(), 6u);
  for (const std::string order : {"TRAIT = Y1, GRAND\nTRAIT = Y4, GRAND\n", "TRAIT = Y4, GRAND\nTRAIT = Y1, GRAND\n"}) {
    SCOPED_TRACE(order);
    const BinaryOutcome run =
        run_control(dir, "run.ctl",
                    "OPTION = 31\nVERBOSE = NO\nLOCUS_FILE = y4noise.def\nPEDIGREE_FILE = y4noise.ped\n"
                    "OUTPUT_FILE = run.out\n" + order);
    const std::string output = slurp(dir / "run.out");
    ASSERT_EQ(run.status, 0) << run.terminal << output;
    const bool y1_first = order.find("Y1") < order.find("Y4");
    for (const std::vector<std::string>& r : rows) {
      // The row names the later trait of the order first.
      std::string a = names.at(r[1]);
      std::string b = names.at(r[2]);
      if (a != b && y1_first != (a == "Y4")) std::swap(a, b);
      SCOPED_TRACE(a + " " + b + " " + names.at(r[0]));
      const std::vector<std::string> numbers = covariance_row(output, a, b, names.at(r[0]));
      ASSERT_EQ(numbers.size(), 3u) << output;
      for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(std::stod(numbers[k]), std::stod(r[3 + k]), 2e-4) << k;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
