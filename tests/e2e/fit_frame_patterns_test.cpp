// Near copies in studies that are not complete, against independent maxima of the same likelihood
// (tests/data/near_copies/reference.txt: tests/peers/frame_maximum.py, which reads each person's
// values decorrelated among themselves in exact rational arithmetic, with each trait's own
// covariates, before numpy and scipy fit them):
//   families_missing.ped --traits 8 9 --grand        (its _1e6 row: the study written x 1E+6)
//   families_own_covariate.ped, unrelated_own_covariate.ped --traits 8 9 --covariates 7@1 --grand
//   unrelated_missing.ped --traits 8 9 --grand (ENVIRONMENTAL alone: G + E)
//   two_units_missing.ped --traits 9 10 --grand, negative_copy.ped --traits 7 8 --grand
//   the two_units study with Y2 = 2 Y1 ± e (below), --traits 9 10 --grand.
// Each is fitted to its maximum (the log-likelihood within 1e-5, the covariances within a small
// share of their standard errors) with no warning, in both orders of the TRAIT lines, where the fit
// used to stop short of it with exit 0 (13.6 short with a covariate of Y1 alone, 32.1 short in
// units 1E-6 as large, 6.6E-5 above it where the likelihood was evaluated imprecisely) or refuse
// it as a likelihood without a maximum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/fit_frame_study.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string near_copy_data = std::string(PARLIX_TEST_DATA) + "/near_copies";
const std::string families_classes = "COVARIANCE_CLASS = ADDITIVE\nCOVARIANCE_CLASS = ENVIRONMENTAL\n";

// The TRAIT lines of Y1 and Y2, in their order or swapped.
std::string trait_lines(const std::string& first, const std::string& second, bool swapped) {
  return "TRAIT = " + (swapped ? second : first) + "\nTRAIT = " + (swapped ? first : second) + "\n";
}

// Runs option 31 on `pedigree` in `dir` and checks the fit against the reference rows of `key`:
// the log-likelihood, and each covariance of Y1 and Y2 in its class (the summary names a pair
// with the later trait first, whichever order the TRAIT lines have).
void expect_maximum(const fs::path& dir, const std::string& locus_file, const std::string& pedigree,
                    const std::string& classes, const std::string& traits, const std::string& key) {
  const std::map<std::string, std::vector<double>> reference = reference_rows(near_copy_data + "/reference.txt", 2);
  const BinaryOutcome run = run_control(
      dir, "run.ctl",
      "OPTION = 31\nLOCUS_FILE = " + locus_file + "\nPEDIGREE_FILE = " + pedigree + "\n" + classes + traits + run_files);
  ASSERT_EQ(run.status, 0) << run.terminal;
  const std::string output = slurp(dir / "run.out");
  EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
  EXPECT_NEAR(number_after(output, "LOG-LIKELIHOOD OF THE USER MODEL:"), reference.at(key + " loglik")[0], 1e-5);
  const std::vector<std::pair<std::string, std::string>> pairs = {{"Y1", "Y1"}, {"Y2", "Y1"}, {"Y2", "Y2"}};
  for (const auto& [kind, name] : std::map<std::string, std::string>{{"G", "ADDITIVE"}, {"E", "ENVIRONMENTAL"}}) {
    const auto row = reference.find(key + " " + kind);
    if (row == reference.end()) continue;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      std::vector<std::string> estimate = summary_texts(output, {pairs[k].first, pairs[k].second, name});
      if (estimate.empty()) estimate = summary_texts(output, {pairs[k].second, pairs[k].first, name});
      ASSERT_GE(estimate.size(), 2u) << name << " " << k << "\n" << output;
      // To its printed digits and a small share of its standard error.
      EXPECT_NEAR(std::stod(estimate[0]), row->second[k], printed_half_step(estimate[0]) + 1e-3 * std::stod(estimate[1]))
          << name << " " << k;
    }
  }
}

struct Study {
  const char* key;
  const char* pedigree;
  const char* locus_file;
  const char* first;   // Y1's TRAIT line after "TRAIT = "
  bool families;       // ADDITIVE and ENVIRONMENTAL, else ENVIRONMENTAL alone
  bool both_orders;
};

class NearCopiesInEveryPattern : public ::testing::TestWithParam<Study> {};

TEST_P(NearCopiesInEveryPattern, ReachTheirMaximum) {
  const Study& s = GetParam();
  for (const bool swapped : {false, true}) {
    if (swapped && !s.both_orders) continue;
    SCOPED_TRACE(swapped ? "TRAIT lines swapped" : "TRAIT lines in order");
    const fs::path dir = scratch_folder(near_copy_data, {s.pedigree, s.locus_file});
    expect_maximum(dir, s.locus_file, s.pedigree, s.families ? families_classes : "COVARIANCE_CLASS = ENVIRONMENTAL\n",
                   trait_lines(s.first, "Y2, GRAND", swapped), s.key);
    fs::remove_all(dir);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Studies, NearCopiesInEveryPattern,
    ::testing::Values(
        // Y2 missing in 44 of 500 persons in families.
        Study{"families_missing", "families_missing.ped", "x_y1_y2.def", "Y1, GRAND", true, true},
        // A covariate X of Y1 only, noise 1e-3 of the spread; and 500 unrelated persons, noise 1e-4.
        Study{"families_own_covariate", "families_own_covariate.ped", "x_y1_y2.def", "Y1, GRAND, X", true, true},
        Study{"unrelated_own_covariate", "unrelated_own_covariate.ped", "x_y1_y2.def", "Y1, GRAND, X", false, false},
        // Y2 missing in some of 500 unrelated persons, noise 1e-4.
        Study{"unrelated_missing", "unrelated_missing.ped", "x_y1_y2.def", "Y1, GRAND", false, false},
        // One measure in two units, each to 3 decimals, the second missing in 26 of 270.
        Study{"two_units_missing", "two_units_missing.ped", "two_units_missing.def", "Y1, GRAND", true, true}),
    [](const ::testing::TestParamInfo<Study>& info) { return std::string(info.param.key); });

// families_missing written in units 1E-6 as large (Y1 and Y2 x 1E+6, exactly on the text): the
// same maximum less 956 ln 1E+6, where every ADDITIVE row used to be 0 at its bound.
TEST(NearCopiesInOtherUnits, ReachTheirMaximum) {
  const fs::path dir = scratch_folder(near_copy_data, {"families_missing.ped", "x_y1_y2.def"});
  ASSERT_EQ(run_in_folder(dir, "/usr/bin/python3 '" + std::string(PARLIX_PEERS) +
                                   "/../tools/transformed_study.py' families_missing.ped scaled.ped --scale 9 1E+6"
                                   " --scale 10 1E+6"),
            0);
  expect_maximum(dir, "x_y1_y2.def", "scaled.ped", families_classes, trait_lines("Y1, GRAND", "Y2, GRAND", false),
                 "families_missing_1e6");
  fs::remove_all(dir);
}

// tests/data/polygenic with Y2 = -0.25 Y1 + 11 written to 6 decimals: not an exact copy (Y2 +
// 0.25 Y1 - 11 is one of 0, ±2.5E-7 and ±5E-7, not 0 in 1192 of 1603 persons), a near copy whose
// likelihood has its maximum at 4e-7 of Y2's spread.
TEST(NegativeSlope, RoundedCopyReachesItsMaximum) {
  const fs::path dir = scratch_folder(near_copy_data, {"negative_copy.ped"});
  fs::copy_file(std::string(PARLIX_TEST_DATA) + "/polygenic/polygenic.def", dir / "polygenic.def");
  expect_maximum(dir, "polygenic.def", "negative_copy.ped", families_classes,
                 trait_lines("Y1, GRAND", "Y2, GRAND", false), "negative_copy");
  fs::remove_all(dir);
}

// The two_units study with Y2 = 2 Y1 ± e, the sign alternating line by line, written with 17
// digits, and Y1 missing in every ninth person where `y1_missing`.
fs::path noisy_copy(double e, bool y1_missing) {
  const fs::path dir = scratch_folder(near_copy_data, {"two_units.def", "two_units.ped"});
  int sign = 1;
  int line = 0;
  rewrite_column(dir / "two_units.ped", dir / "noisy.ped", 11, [&](const std::vector<std::string>& w) {
    char text[40];
    sign = -sign;
    std::snprintf(text, sizeof text, "%.17g", 2.0 * std::stod(w[9]) + sign * e);
    return std::string(text);
  });
  if (y1_missing)
    rewrite_column(dir / "noisy.ped", dir / "noisy.ped", 10,
                   [&](const std::vector<std::string>& w) { return ++line % 9 == 0 ? std::string(".") : w[9]; });
  return dir;
}

// The precision line, 1e-9 of a trait's spread, is the same in every pattern of missing values:
// e = 3E-8 and 4E-8 (about 1e-9 of Y2's spread) are fitted, where the fit used to say that the
// likelihood has no maximum, with Y1 missing in some persons too and in both orders; e = 1E-8
// (3.5E-10) is refused by name as past the precision of the arithmetic in every pattern.
TEST(PrecisionLine, SameInEveryPattern) {
  const std::string traits = trait_lines("Y1, GRAND", "Y2, GRAND", false);
  for (const auto& [e, key] : std::map<double, std::string>{{3e-8, "two_units_3e-8"}, {4e-8, "two_units_4e-8"}}) {
    SCOPED_TRACE(key);
    const fs::path dir = noisy_copy(e, false);
    expect_maximum(dir, "two_units.def", "noisy.ped", families_classes, traits, key);
    fs::remove_all(dir);
  }
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "Y1 missing in some persons, TRAIT lines swapped" : "Y1 missing in some persons");
    const fs::path dir = noisy_copy(3e-8, true);
    expect_maximum(dir, "two_units.def", "noisy.ped", families_classes,
                   trait_lines("Y1, GRAND", "Y2, GRAND", swapped), "two_units_3e-8_y1_missing");
    fs::remove_all(dir);
  }
  for (const bool y1_missing : {false, true})
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(y1_missing ? "Y1 missing in some persons" : "complete") + (swapped ? ", swapped" : ""));
      const fs::path dir = noisy_copy(1e-8, y1_missing);
      const BinaryOutcome run = run_control(dir, "run.ctl",
                                            "OPTION = 31\nLOCUS_FILE = two_units.def\nPEDIGREE_FILE = noisy.ped\n" +
                                                trait_lines("Y1, GRAND", "Y2, GRAND", swapped) + run_files);
      EXPECT_EQ(run.status, 1);
      const std::string output = slurp(dir / "run.out");
      EXPECT_NE(output.find(swapped ? "THE TRAIT Y1 DIFFERS FROM A LINEAR FUNCTION OF Y2 BY 3.5E-10 OF ITS SPREAD,"
                                    : "THE TRAIT Y2 DIFFERS FROM A LINEAR FUNCTION OF Y1 BY 3.5E-10 OF ITS SPREAD,"),
                std::string::npos)
          << output;
      EXPECT_EQ(output.find("HAS NO MAXIMUM"), std::string::npos) << output;
      fs::remove_all(dir);
    }
}

}  // namespace
