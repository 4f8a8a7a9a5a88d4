// Every variance-component fit works in its data's own frame, against independent maxima of the
// same likelihood fitted in that frame from the decimal text of the files
// (tests/peers/frame_maximum.py: the values moved into the frame in exact rational arithmetic,
// then numpy and scipy).
// - A covariate written from another origin: the study of tests/data/frame_covariate (80
//   families, 550 persons, a covariate X ~ N(0, 1); s31.ped with an untyped marker in front) with
//   X + c gives every c the maximum of c = 0 (reference.txt: frame_maximum.py s31.ped --traits 8
//   --covariates 10); the fit used to drop X
//   from 7E+4 on and fit the model without it from 1E+6.
// - Traits that nearly copy each other (tests/data/near_copies, tests/peers/near_copies_fixture.py):
//   one trait written in two units to 2 decimals, copies with noise of 1e-4 and 1e-6 of the copied
//   trait's spread, and 100 unrelated persons with noise of 1e-4: each fitted to its maximum,
//   where the fit used to stop short or refuse the copy as a likelihood without a maximum.
// - A copy with noise below what double arithmetic resolves is refused by name, an exact copy (of
//   either sign of slope) as a copy.
// Near copies in studies that are not complete: fit_frame_patterns_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/binary_run.h"
#include "../support/fit_frame_study.h"
#include "../support/run_files.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string covariate_data = std::string(PARLIX_TEST_DATA) + "/frame_covariate";
const std::string near_copy_data = std::string(PARLIX_TEST_DATA) + "/near_copies";

// X + c for c = 0, 7E+4 and 1E+8 (written exactly, as tests/tools/transformed_study.py does):
// the log-likelihood, X's effect and both variances of the independent fit, and X's standard error
// of c = 0.
TEST(FitFrame, CovariateFromAnyOriginGivesTheSameMaximum) {
  const std::map<std::string, std::vector<double>> reference = reference_rows(covariate_data + "/reference.txt", 1);
  const double x_effect = reference.at("b")[2];
  double x_error = std::nan("");
  for (const char* shift : {"0", "7E+4", "1E+8"}) {
    SCOPED_TRACE(std::string("X + ") + shift);
    const fs::path dir = scratch_folder(covariate_data, {"s31.def", "s31.ped"});
    ASSERT_EQ(run_in_folder(dir, "/usr/bin/python3 '" + std::string(PARLIX_PEERS) +
                                     "/../tools/transformed_study.py' s31.ped shifted.ped --shift 11 " + shift),
              0);
    const BinaryOutcome run = run_control(dir, "run.ctl",
                                          "OPTION = 31\nLOCUS_FILE = s31.def\nPEDIGREE_FILE = shifted.ped\n"
                                          "TRAIT = TRAIT, GRAND, SEX, X\n" + run_files);
    ASSERT_EQ(run.status, 0) << run.terminal;
    const std::string output = slurp(dir / "run.out");
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    EXPECT_NEAR(number_after(output, "LOG-LIKELIHOOD OF THE USER MODEL:"), reference.at("loglik")[0], 2e-8);
    const std::vector<double> x = summary_row(output, {"TRAIT", "4", "X"});
    ASSERT_EQ(x.size(), 2u) << output;
    EXPECT_NEAR(x[0], x_effect, 6e-5);
    if (std::isnan(x_error)) x_error = x[1];
    EXPECT_EQ(x[1], x_error);
    EXPECT_NEAR(summary_row(output, {"TRAIT", "5", "ADDITIVE"}).at(0), reference.at("G")[0], 6e-5);
    EXPECT_NEAR(summary_row(output, {"TRAIT", "6", "ENVIRONMENTAL"}).at(0), reference.at("E")[0], 6e-5);
  }
}

// Each near copy at the independent maximum (its log-likelihood within 2e-8, every covariance
// within 1e-5 of its standard error and its printed digits), with no warning.
TEST(FitFrame, NearCopiesReachTheirMaximum) {
  const std::map<std::string, std::vector<double>> reference = reference_rows(near_copy_data + "/reference.txt", 2);
  for (const char* study : {"two_units", "noise4", "noise6", "unrelated100"}) {
    SCOPED_TRACE(study);
    const bool unrelated = std::string(study) == "unrelated100";
    const fs::path dir = scratch_folder(near_copy_data, {unrelated ? "unrelated100.def" : "two_units.def",
                                                         std::string(study) + ".ped"});
    const std::string classes =
        unrelated ? "COVARIANCE_CLASS = ENVIRONMENTAL\n" : "COVARIANCE_CLASS = ADDITIVE\nCOVARIANCE_CLASS = ENVIRONMENTAL\n";
    const BinaryOutcome run =
        run_control(dir, "run.ctl",
                    "OPTION = 31\nLOCUS_FILE = " + std::string(unrelated ? "unrelated100.def" : "two_units.def") +
                        "\nPEDIGREE_FILE = " + study + ".ped\n" + classes + "TRAIT = Y1, GRAND\nTRAIT = Y2, GRAND\n" +
                        run_files);
    ASSERT_EQ(run.status, 0) << run.terminal;
    const std::string output = slurp(dir / "run.out");
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    EXPECT_NEAR(number_after(output, "LOG-LIKELIHOOD OF THE USER MODEL:"), reference.at(std::string(study) + " loglik")[0],
                2e-8);
    const std::vector<std::pair<std::string, std::string>> pairs = {{"Y1", "Y1"}, {"Y2", "Y1"}, {"Y2", "Y2"}};
    for (const auto& [kind, name] : std::map<std::string, std::string>{{"G", "ADDITIVE"}, {"E", "ENVIRONMENTAL"}}) {
      const auto row = reference.find(std::string(study) + " " + kind);
      if (row == reference.end()) continue;
      for (std::size_t k = 0; k < pairs.size(); ++k) {
        const std::vector<double> estimate = summary_row(output, {pairs[k].first, pairs[k].second, name});
        ASSERT_FALSE(estimate.empty()) << name << " " << k << "\n" << output;
        // A maximum holds its estimates to a small share of their standard errors, which the
        // log-likelihood meets to its 1e-12.
        ASSERT_GE(estimate.size(), 2u) << name << " " << k;
        EXPECT_NEAR(estimate[0], row->second[k], 5e-5 + 1e-5 * estimate[1]) << name << " " << k;
      }
    }
  }
}

// Y2 = 2 Y1 up to ±1e-10 (3.5e-12 of its spread): refused by name as past the precision of the
// arithmetic; Y2 = 2 Y1 exactly: refused as a copy, a likelihood without a maximum.
TEST(FitFrame, CopiesPastThePrecisionAreRefusedByName) {
  const struct {
    const char* name;
    double noise;
    const char* message;
  } cases[] = {{"noise of 3.5e-12 of the spread", 1e-10, "THE TRAIT Y2 DIFFERS FROM A LINEAR FUNCTION OF Y1 BY"},
               {"an exact copy", 0.0, "THE TRAIT Y2 COPIES THE TRAIT Y1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch_folder(near_copy_data, {"two_units.def", "two_units.ped"});
    int sign = 1;
    rewrite_column(dir / "two_units.ped", dir / "copy.ped", 11, [&](const std::vector<std::string>& w) {
      char text[40];
      sign = -sign;
      std::snprintf(text, sizeof text, "%.17g", 2.0 * std::stod(w[9]) + sign * c.noise);
      return std::string(text);
    });
    const BinaryOutcome run =
        run_control(dir, "run.ctl",
                    "OPTION = 31\nLOCUS_FILE = two_units.def\nPEDIGREE_FILE = copy.ped\nTRAIT = Y1, GRAND\n"
                    "TRAIT = Y2, GRAND\n" + run_files);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(slurp(dir / "run.out").find(c.message), std::string::npos) << slurp(dir / "run.out");
  }
}

// An exact copy of either sign of slope is refused as a copy: tests/data/polygenic with Y2 =
// -0.25 Y1 + 11 and Y2 = 3 Y1, written exactly (in decimal arithmetic on Y1's text), in both
// orders of the TRAIT lines. A negative slope used to be fitted, to a covariance matrix of rank 1.
TEST(FitFrame, ExactCopiesOfEitherSlopeAreRefusedAsCopies) {
  const std::string data = std::string(PARLIX_TEST_DATA) + "/polygenic";
  for (const auto& [slope, offset] : std::vector<std::pair<std::string, std::string>>{{"-0.25", "11"}, {"3", "0"}})
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE("Y2 = " + slope + " Y1 + " + offset + (swapped ? ", TRAIT lines swapped" : ""));
      const fs::path dir = scratch_folder(data, {"polygenic.def", "polygenic.ped"});
      rewrite_column(dir / "polygenic.ped", dir / "copied.ped", 9, [](const std::vector<std::string>& w) { return w[7]; });
      ASSERT_EQ(run_in_folder(dir, "/usr/bin/python3 '" + std::string(PARLIX_PEERS) +
                                       "/../tools/transformed_study.py' copied.ped copy.ped --scale 9 " + slope +
                                       " --shift 9 " + offset),
                0);
      const std::string traits = swapped ? "TRAIT = Y2, GRAND\nTRAIT = Y1, GRAND\n" : "TRAIT = Y1, GRAND\nTRAIT = Y2, GRAND\n";
      const BinaryOutcome run = run_control(dir, "run.ctl",
                                            "OPTION = 31\nLOCUS_FILE = polygenic.def\nPEDIGREE_FILE = copy.ped\n" +
                                                traits + run_files);
      EXPECT_EQ(run.status, 1);
      const std::string output = slurp(dir / "run.out");
      EXPECT_NE(output.find(swapped ? "THE TRAIT Y1 COPIES THE TRAIT Y2" : "THE TRAIT Y2 COPIES THE TRAIT Y1"),
                std::string::npos)
          << output;
      fs::remove_all(dir);
    }
}

}  // namespace
