// Option 20 model 3 through the binary: the score test of the STRAIN effects against the model
// without them. On the one-person pedigrees of tests/data/strain_score (five strains, one trait, an
// ENVIRONMENTAL class; tests/peers/strain_score_reference.R) the statistic is n (RSS0 − RSS1) / RSS0
// of R's lm(y ~ 1) and lm(y ~ strain), with 4 degrees of freedom and the p-value of the chi-square
// tail exp(−x/2)(1 + x/2), whichever place STRAIN takes among the trait's predictors. On the
// strain families (tests/peers/strain_score_families.py) under ADDITIVE and ENVIRONMENTAL it is the
// statistic of numpy's null fit with the engine's score and information. A trait without STRAIN is
// refused.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/run_files.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/strain_score";

std::map<std::string, double> reference(const std::string& file) {
  std::map<std::string, double> r;
  for_each_keyed_line(data_dir + "/" + file, [&r](const std::string& key, std::istream& in) { in >> r[key]; });
  return r;
}

struct ScoreTest {
  double statistic = -1.0;
  int df = -1;
  double p = -1.0;
};

// The three lines of the test in an output file.
ScoreTest score_test(const std::string& output) {
  ScoreTest t;
  std::istringstream in(from_marker(output, " THE SCORE TEST STATISTIC OF THE STRAIN EFFECTS IS"));
  std::string line;
  if (std::getline(in, line)) t.statistic = std::stod(line.substr(line.find(" IS ") + 4));
  if (std::getline(in, line)) t.df = std::stoi(line.substr(line.find(" HAS ") + 5));
  if (std::getline(in, line)) t.p = std::stod(line.substr(line.find(" P-VALUE ") + 9));
  return t;
}

std::string control(const std::string& ped, const std::string& def, const std::string& lines) {
  return "OPTION = 20\nMODEL = 3\nVERBOSE = NO\nLOCUS_FILE = " + def + "\nPEDIGREE_FILE = " + ped +
         "\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nPOPULATION_FACTOR = STRAIN\n" + lines;
}

}  // namespace

TEST(StrainEffectTest, OnePersonPedigreesGiveTheLinearModelStatistic) {
  const std::map<std::string, double> r = reference("reference.txt");
  const double x = r.at("statistic");
  const double p = std::exp(-x / 2.0) * (1.0 + x / 2.0);  // the chi-square tail with 4 degrees of freedom
  for (const char* trait : {"TRAIT = Y, GRAND, STRAIN\n", "TRAIT = Y, STRAIN, GRAND\n"}) {
    SCOPED_TRACE(trait);
    const fs::path dir = scratch_folder(data_dir, {"strains.def", "strains.ped"});
    const BinaryOutcome run = run_control(
        dir, "run.ctl", control("strains.ped", "strains.def", std::string("COVARIANCE_CLASS = ENVIRONMENTAL\n") + trait));
    const std::string output = slurp(dir / "run.out");
    ASSERT_EQ(run.status, 0) << run.terminal << output;
    const ScoreTest t = score_test(output);
    EXPECT_NEAR(t.statistic, x, 5e-4 * x) << output;
    EXPECT_EQ(t.df, 4);
    EXPECT_NEAR(t.p, p, 1e-6 + 1e-3 * p);
    // The null model is the sample mean with the variance RSS0 / n.
    const std::string summary = slurp(dir / "run.sum");
    EXPECT_NE(summary.find("EFFECT ESTIMATES UNDER THE NULL MODEL WITHOUT STRAIN EFFECTS"), std::string::npos);
    std::istringstream log(from_marker(output, " LOG-LIKELIHOOD OF THE NULL MODEL WITHOUT STRAIN EFFECTS:"));
    std::string line;
    std::getline(log, line);
    const double n = r.at("n");
    EXPECT_NEAR(std::stod(line.substr(line.find(':') + 1)), -0.5 * n * (std::log(r.at("variance")) + 1.0), 1e-6)
        << line;
    fs::remove_all(dir);
  }
}

TEST(StrainEffectTest, RelatedPersonsGiveTheEngineStatistic) {
  const std::map<std::string, double> r = reference("families_reference.txt");
  const fs::path dir = scratch_folder(data_dir, {"families.def", "families.ped"});
  const BinaryOutcome run = run_control(
      dir, "run.ctl",
      control("families.ped", "families.def",
              "COVARIANCE_CLASS = ADDITIVE\nCOVARIANCE_CLASS = ENVIRONMENTAL\nTRAIT = Y, GRAND, STRAIN\n"));
  const std::string output = slurp(dir / "run.out");
  ASSERT_EQ(run.status, 0) << run.terminal << output;
  const ScoreTest t = score_test(output);
  EXPECT_NEAR(t.statistic, r.at("statistic"), 1e-3 * r.at("statistic")) << output;
  EXPECT_EQ(t.df, 5);
  fs::remove_all(dir);
}

TEST(StrainEffectTest, TraitWithoutStrainIsRefused) {
  const fs::path dir = scratch_folder(data_dir, {"strains.def", "strains.ped"});
  const BinaryOutcome run = run_control(dir, "run.ctl", control("strains.ped", "strains.def", "TRAIT = Y, GRAND\n"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(slurp(dir / "run.out").find(" *** ERROR *** THE SCORE TEST OF THE STRAIN EFFECTS NEEDS STRAIN IN THE MEAN"
                                        " OF EVERY TRAIT."),
            std::string::npos)
      << slurp(dir / "run.out");
  fs::remove_all(dir);
}
