// Option 20 model 3 through the binary: the score test of the STRAIN effects against the model
// without them. On the one-person pedigrees of tests/data/strain_score (five strains, one trait, an
// ENVIRONMENTAL class; tests/peers/strain_score_reference.R) the statistic is n (RSS0 − RSS1) / RSS0
// of R's lm(y ~ 1) and lm(y ~ strain), with 4 degrees of freedom and the p-value of the chi-square
// tail exp(−x/2)(1 + x/2), whichever place STRAIN takes among the trait's predictors. On the
// strain families (tests/peers/strain_score_families.py) under ADDITIVE and ENVIRONMENTAL it is
// numpy's efficient score statistic with the exact information (11.259, p 0.046), and so it is with
// a second, correlated trait (tests/peers/strain_score_two_traits.py). A parameter of
// the null model that the data cannot separate leaves the test as without it, equal to R's
// statistics without it (the file covariates.ped of the same R script holds the covariates).
// Designs whose strain effects cannot be tested are refused, each by name.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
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

// The one-person study run under the class ENVIRONMENTAL with the trait line; the scratch folder,
// which holds its output (run.out) and summary (run.sum). Fails the case unless the run ends well.
fs::path run_one_person_study(const std::string& trait) {
  const fs::path dir = scratch_folder(data_dir, {"strains.def", "strains.ped"});
  const BinaryOutcome run =
      run_control(dir, "run.ctl", control("strains.ped", "strains.def", "COVARIANCE_CLASS = ENVIRONMENTAL\n" + trait));
  EXPECT_EQ(run.status, 0) << run.terminal << slurp(dir / "run.out");
  return dir;
}

}  // namespace

TEST(StrainEffectTest, OnePersonPedigreesGiveTheLinearModelStatistic) {
  const std::map<std::string, double> r = reference("reference.txt");
  const double x = r.at("statistic");
  const double p = std::exp(-x / 2.0) * (1.0 + x / 2.0);  // the chi-square tail with 4 degrees of freedom
  for (const char* trait : {"TRAIT = Y, GRAND, STRAIN\n", "TRAIT = Y, STRAIN, GRAND\n"}) {
    SCOPED_TRACE(trait);
    const fs::path dir = run_one_person_study(trait);
    const std::string output = slurp(dir / "run.out");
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

TEST(StrainEffectTest, RelatedPersonsGiveTheEfficientScoreStatistic) {
  const std::map<std::string, double> r = reference("families_reference.txt");
  const fs::path dir = scratch_folder(data_dir, {"families.def", "families.ped"});
  const BinaryOutcome run = run_control(
      dir, "run.ctl",
      control("families.ped", "families.def",
              "COVARIANCE_CLASS = ADDITIVE\nCOVARIANCE_CLASS = ENVIRONMENTAL\nTRAIT = Y, GRAND, STRAIN\n"));
  const std::string output = slurp(dir / "run.out");
  ASSERT_EQ(run.status, 0) << run.terminal << output;
  const ScoreTest t = score_test(output);
  const double x = r.at("statistic");
  EXPECT_NEAR(t.statistic, x, 1e-3 * x) << output;
  EXPECT_EQ(t.df, 5);
  // The chi-square tail with 5 degrees of freedom.
  const double p = std::erfc(std::sqrt(x / 2.0)) + std::sqrt(2.0 * x / M_PI) * std::exp(-x / 2.0) * (1.0 + x / 3.0);
  EXPECT_NEAR(t.p, p, 1e-5) << output;
  fs::remove_all(dir);
}

// The shipped control file two_traits.ctl as it stands: the strain families with a second trait
// correlated with the first in both classes (tests/peers/strain_score_two_traits.py). Its null
// fit (two grand means, the additive and environmental covariances with two factors each) reaches
// the maximum of the script's independent maximiser, and the test of the five free strain effects
// of each trait is the script's efficient score statistic, on 10 degrees of freedom.
TEST(StrainEffectTest, TwoCorrelatedTraitsGiveTheEfficientScoreStatistic) {
  const std::map<std::string, double> r = reference("two_traits_reference.txt");
  const fs::path dir = scratch_folder(data_dir, {"two_traits.ctl", "two_traits.def", "two_traits.ped"});
  const BinaryOutcome run = run_parlix(dir, "two_traits.ctl");
  const std::string output = slurp(dir / "two_traits.out");
  ASSERT_EQ(run.status, 0) << run.terminal << output;
  const std::string null = " LOG-LIKELIHOOD OF THE NULL MODEL WITHOUT STRAIN EFFECTS: ";
  ASSERT_NE(output.find(null), std::string::npos) << output;
  EXPECT_NEAR(std::stod(output.substr(output.find(null) + null.size())), r.at("loglikelihood"), 1e-5) << output;
  const ScoreTest t = score_test(output);
  const double x = r.at("statistic");
  EXPECT_NEAR(t.statistic, x, 5e-4 * x) << output;
  EXPECT_EQ(t.df, 10);
  // The chi-square tail with 10 degrees of freedom: exp(−x/2) Σ_{k<5} (x/2)^k / k!.
  double p = 0.0;
  double term = 1.0;
  for (int k = 0; k < 5; ++k) {
    p += term;
    term *= x / 2.0 / (k + 1);
  }
  p *= std::exp(-x / 2.0);
  EXPECT_NEAR(t.p, p, 1e-5) << output;
  fs::remove_all(dir);
}

// Two traits that all but copy each other (unitconv_1.ped of ../shared/cases/fits: Y2 = 2.54 Y1,
// both written to 2 decimals, in 60 nuclear families of three strains) leave an efficient
// information whose eigenvalues span 4e-10 but which the data determine: the test is
// the efficient score statistic of an independent numpy maximum-likelihood fit
// (tests/peers/strain_score_traits.py), 7.604 on 4 degrees of freedom. It used to stop with
// "THE SCORE TEST OF THE STRAIN EFFECTS CANNOT BE CALCULATED." at a pivot of 4e-9 of its value.
TEST(StrainEffectTest, TraitsThatAllButCopyEachOtherAreTested) {
  const std::map<std::string, double> r = reference("unitconv_reference.txt");
  const fs::path dir = scratch_folder(data_dir, {"unitconv_1.def", "unitconv_1.ped"});
  const BinaryOutcome run =
      run_control(dir, "run.ctl",
                  control("unitconv_1.ped", "unitconv_1.def", "TRAIT = Y1, GRAND, STRAIN\nTRAIT = Y2, GRAND, STRAIN\n"));
  const std::string output = slurp(dir / "run.out");
  ASSERT_EQ(run.status, 0) << run.terminal << output;
  const ScoreTest t = score_test(output);
  const double x = r.at("statistic");
  EXPECT_NEAR(t.statistic, x, 2e-4 * x) << output;
  EXPECT_EQ(t.df, 4);
  // The p-value to what the statistic's tolerance moves it: that times the chi-square density on
  // 4 degrees of freedom, x/4 exp(−x/2). The null maximum lies along a direction the data barely
  // determine: evaluated in exact arithmetic, the independent null fit ends 2e-7 below this one,
  // and the statistic at the two differs in its fifth digit.
  EXPECT_NEAR(t.p, r.at("p"), 2e-4 * x * x / 4.0 * std::exp(-x / 2.0)) << output;
  fs::remove_all(dir);
}

// Designs whose strain effects cannot be tested are refused, each naming its fault: a trait
// without STRAIN, a population factor of one strain, STRAIN twice, a trait whose mean has no level
// but the strain effects (no GRAND: its test would be that of strain means 0), and a strain nobody
// belongs to (a sixth category of the factor).
TEST(StrainEffectTest, UntestableDesignsAreRefusedByName) {
  const std::string definition = slurp(fs::path(data_dir) / "strains.def");
  const std::string pedigree = slurp(fs::path(data_dir) / "strains.ped");
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  struct Case {
    const char* what;
    std::string definition, pedigree, trait, message;
  };
  const std::string five = "STRAIN 5\nS1\nS2\nS3\nS4\nS5\n";
  const std::string one_strain = replaced(definition, five, "STRAIN 1\nS1\n");
  const std::string six_strains = replaced(definition, five, "STRAIN 6\nS1\nS2\nS3\nS4\nS5\nS6\n");
  std::string everyone_s1 = pedigree;
  for (const char* s : {" S2 ", " S3 ", " S4 ", " S5 "}) everyone_s1 = replaced(everyone_s1, s, " S1 ");
  const std::vector<Case> cases = {
      {"no STRAIN", definition, pedigree, "Y, GRAND",
       "THE SCORE TEST OF THE STRAIN EFFECTS NEEDS STRAIN IN THE MEAN OF EVERY TRAIT."},
      {"one strain", one_strain, everyone_s1, "Y, GRAND, STRAIN",
       "THE POPULATION FACTOR STRAIN HAS ONE STRAIN; THE SCORE TEST OF THE STRAIN EFFECTS COMPARES TWO OR MORE."},
      {"STRAIN twice", definition, pedigree, "Y, GRAND, STRAIN, STRAIN", "THE TRAIT Y NAMES STRAIN TWICE."},
      {"no GRAND", definition, pedigree, "Y, STRAIN",
       "THE TRAIT Y HAS NO GRAND MEAN, SO THE SCORE TEST WOULD ASK\n"
       " WHETHER ITS STRAIN MEANS ARE 0, NOT WHETHER THE STRAINS DIFFER.\n"
       " NAME GRAND AMONG ITS PREDICTORS (TRAIT = Y, GRAND, STRAIN)."},
      {"a strain nobody has", six_strains, pedigree, "Y, GRAND, STRAIN",
       "NO PERSON OF THE STRAIN S6 HAS A VALUE OF THE TRAIT Y: ITS EFFECT CANNOT BE TESTED."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = scratch_folder(data_dir, {});
    std::ofstream(dir / "s.def") << c.definition;
    std::ofstream(dir / "s.ped") << c.pedigree;
    const BinaryOutcome run =
        run_control(dir, "run.ctl", control("s.ped", "s.def", "COVARIANCE_CLASS = ENVIRONMENTAL\nTRAIT = " + c.trait + "\n"));
    const std::string output = slurp(dir / "run.out");
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_NE(output.find(" *** ERROR *** " + c.message + "\n PARLIX TERMINATED!"), std::string::npos) << output;
    EXPECT_EQ(output.find("THE SCORE TEST STATISTIC"), std::string::npos);
    fs::remove_all(dir);
  }
}

// Without GRAND, the two sexes give the trait's mean its level: the model is that with GRAND and
// SEX, and so is the test.
TEST(StrainEffectTest, BothSexesGiveTheMeanItsLevel) {
  std::vector<ScoreTest> tests;
  for (const char* trait : {"TRAIT = Y, GRAND, SEX, STRAIN\n", "TRAIT = Y, SEX, STRAIN\n"}) {
    SCOPED_TRACE(trait);
    const fs::path dir = run_one_person_study(trait);
    tests.push_back(score_test(slurp(dir / "run.out")));
    fs::remove_all(dir);
  }
  EXPECT_EQ(tests[0].df, 4);
  EXPECT_EQ(tests[1].df, 4);
  EXPECT_NEAR(tests[1].statistic, tests[0].statistic, 1e-3 * tests[0].statistic);
}

namespace {

// The three lines of the test in an output file, as written.
std::string score_lines(const std::string& output) {
  std::istringstream in(from_marker(output, " THE SCORE TEST STATISTIC OF THE STRAIN EFFECTS IS"));
  std::string lines;
  std::string line;
  for (int k = 0; k < 3 && std::getline(in, line); ++k) lines += line + "\n";
  return lines;
}

}  // namespace

// A parameter of the null model that the data cannot separate (the output file names it) leaves
// the score test as the run without it: the same lines, and the statistic of R's lm on the data
// without it. Among unrelated persons the additive and environmental variances enter only as
// their sum; X2 = 2 X and the constant C are collinear with X and with the grand mean; with the
// values of the males alone SEX is the grand mean. Before, each stopped with "THE SCORE TEST OF THE
// STRAIN EFFECTS CANNOT BE CALCULATED."
TEST(StrainEffectTest, InseparableNuisanceParametersLeaveTheTestAsWithoutThem) {
  const std::map<std::string, double> r = reference("reference.txt");
  std::string males;
  {
    std::istringstream in(slurp(fs::path(data_dir) / "covariates.ped"));
    for (std::string line; std::getline(in, line);) {
      if (line[0] != '!' && fields_of(line).at(4) == "F") line = line.substr(0, line.rfind(' ')) + " .";
      males += line + "\n";
    }
  }
  struct Case {
    const char* what;
    std::string pedigree, with, without, key, named;
  };
  const std::string environmental = "COVARIANCE_CLASS = ENVIRONMENTAL\n";
  const std::vector<Case> cases = {
      {"additive and environmental variance among unrelated persons", "strains.ped", "TRAIT = Y, GRAND, STRAIN\n",
       environmental + "TRAIT = Y, GRAND, STRAIN\n", "statistic",
       "   2  ADDITIVE VARIANCE OF Y\n   3  ENVIRONMENTAL VARIANCE OF Y\n"},
      {"X2 = 2 X", "covariates.ped", environmental + "TRAIT = Y, GRAND, X, X2, STRAIN\n",
       environmental + "TRAIT = Y, GRAND, X, STRAIN\n", "statistic_x", "   2  X OF Y\n   3  X2 OF Y\n"},
      {"a constant covariate", "covariates.ped", environmental + "TRAIT = Y, GRAND, X, C, STRAIN\n",
       environmental + "TRAIT = Y, GRAND, X, STRAIN\n", "statistic_x", "   1  GRAND MEAN OF Y\n   3  C OF Y\n"},
      {"SEX where the males alone are measured", "males.ped", environmental + "TRAIT = Y, GRAND, SEX, STRAIN\n",
       environmental + "TRAIT = Y, GRAND, STRAIN\n", "statistic_males", "   1  GRAND MEAN OF Y\n   2  FEMALE OF Y\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = scratch_folder(data_dir, {"strains.def", "strains.ped", "covariates.def", "covariates.ped"});
    std::ofstream(dir / "males.ped") << males;
    const std::string definition = c.pedigree == "strains.ped" ? "strains.def" : "covariates.def";
    std::vector<std::string> outputs;
    for (const std::string& model : {c.with, c.without}) {
      const BinaryOutcome run = run_control(dir, "run.ctl", control(c.pedigree, definition, model));
      outputs.push_back(slurp(dir / "run.out"));
      EXPECT_EQ(run.status, 0) << outputs.back();
    }
    EXPECT_NE(outputs[0].find(" *** WARNING *** THE DATA CANNOT SEPARATE THE PARAMETERS BELOW"), std::string::npos);
    EXPECT_NE(outputs[0].find(c.named), std::string::npos) << outputs[0];
    EXPECT_FALSE(score_lines(outputs[0]).empty()) << outputs[0];
    EXPECT_EQ(score_lines(outputs[0]), score_lines(outputs[1]));
    const ScoreTest t = score_test(outputs[0]);
    EXPECT_NEAR(t.statistic, r.at(c.key), 5e-4 * r.at(c.key));
    EXPECT_EQ(t.df, 4);
    fs::remove_all(dir);
  }
}

// A covariate with one value per strain (W) takes the strain effects' place: none of them can be
// separated from it, and the run stops naming them.
TEST(StrainEffectTest, StrainEffectsTheDataCannotSeparateAreNamed) {
  const fs::path dir = scratch_folder(data_dir, {"covariates.def", "covariates.ped"});
  const BinaryOutcome run = run_control(
      dir, "run.ctl",
      control("covariates.ped", "covariates.def", "COVARIANCE_CLASS = ENVIRONMENTAL\nTRAIT = Y, GRAND, W, STRAIN\n"));
  const std::string output = slurp(dir / "run.out");
  EXPECT_EQ(run.status, 1) << output;
  EXPECT_NE(output.find(" *** ERROR *** THE DATA CANNOT SEPARATE THE STRAIN EFFECTS BELOW FROM THE REST OF THE\n"
                        " MODEL: THE LOG-LIKELIHOOD STAYS THE SAME ALONG COMBINATIONS OF THEM AND OTHER PARAMETERS,\n"
                        " SO THE SCORE TEST OF THE STRAIN EFFECTS CANNOT BE CALCULATED.\n"
                        "   STRAIN_S1 OF Y\n   STRAIN_S2 OF Y\n   STRAIN_S3 OF Y\n   STRAIN_S4 OF Y\n   STRAIN_S5 OF Y\n"
                        " PARLIX TERMINATED!"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("THE SCORE TEST STATISTIC"), std::string::npos);
  fs::remove_all(dir);
}
