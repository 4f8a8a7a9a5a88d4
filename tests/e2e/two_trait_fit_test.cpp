// The polygenic fit of two traits through the binary, against an independent maximiser of the
// same multivariate-normal likelihood (tests/peers/multitrait_maximum.py, numpy and scipy): on
// simulated null studies of small families (tests/peers/two_trait_null_studies.py, a strain
// without effect) the log-likelihoods that option 31 and option 20 model 3 print lie within 1e-4
// of the independent maximum (tests/unit/polygenic_fit_test.cpp fits two dozen such studies); on
// the families of tests/data/qtl_scan with the traits Y1 and Y2, option 31 reaches that maximum
// and the QTL scan chooses L05 by Akaike's criterion. A fit held short of its maximum says so on
// the terminal and in the summary file, and no test is built on it.
#include <gtest/gtest.h>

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

const std::string peers = std::string(PARLIX_PEERS);
const std::string qtl_data = std::string(PARLIX_TEST_DATA) + "/qtl_scan";

std::string study_control(const std::string& pedigree, const std::string& option) {
  return "VERBOSE = NO\nLOCUS_FILE = studies.def\nPEDIGREE_FILE = " + pedigree +
         "\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\n" + option;
}

const std::string user_model = "OPTION = 31\nTRAIT = Y1, GRAND, SEX\nTRAIT = Y2, GRAND, SEX\n";
const std::string strain_test =
    "OPTION = 20\nMODEL = 3\nPOPULATION_FACTOR = STRAIN\nTRAIT = Y1, GRAND, SEX, STRAIN\n"
    "TRAIT = Y2, GRAND, SEX, STRAIN\n";
const std::string user_marker = " LOG-LIKELIHOOD OF THE USER MODEL:";
const std::string null_marker = " LOG-LIKELIHOOD OF THE NULL MODEL WITHOUT STRAIN EFFECTS:";

// The number printed after `marker`, or a sentinel far below any log-likelihood without one.
double printed(const std::string& output, const std::string& marker) {
  const std::string from = from_marker(output, marker);
  if (from.empty()) return -1e300;
  return std::stod(from.substr(marker.size()));
}

// The "NAME loglik VALUE" lines of a reference file.
std::map<std::string, double> maxima(const fs::path& file) {
  std::map<std::string, double> out;
  for_each_keyed_line(file.string(), [&out](const std::string& name, std::istream& in) {
    std::string what;
    in >> what >> out[name];
  });
  return out;
}

TEST(TwoTraitFit, NullStudiesReachTheIndependentMaximum) {
  const fs::path dir = test_folder();
  ASSERT_EQ(run_in_folder(dir, "/usr/bin/python3 '" + peers + "/two_trait_null_studies.py' --studies 4 --out ."), 0)
      << slurp(dir / "peers.log");
  const std::map<std::string, double> reference = maxima(dir / "reference.txt");
  ASSERT_EQ(reference.size(), 4u);
  // Option 31 on the odd studies, the null model of the strain score test on the even ones.
  int k = 0;
  for (const auto& [name, maximum] : reference) {
    SCOPED_TRACE(name);
    const bool user = ++k % 2 == 1;
    const BinaryOutcome run = run_control(dir, "run.ctl", study_control(name + ".ped", user ? user_model : strain_test));
    const std::string output = slurp(dir / "run.out");
    ASSERT_EQ(run.status, 0) << run.terminal << output;
    EXPECT_EQ(output.find("DID NOT CONVERGE"), std::string::npos) << output;
    EXPECT_NEAR(printed(output, user ? user_marker : null_marker), maximum, 1e-4) << output;
    if (!user) EXPECT_NE(output.find(" THE SCORE TEST STATISTIC OF THE STRAIN EFFECTS IS"), std::string::npos);
  }
  fs::remove_all(dir);
}

// The allele-count file and its key cut to the loci named.
void keep_loci(const fs::path& dir, const std::vector<std::string>& loci) {
  const auto kept = [&loci](const std::string& line) {
    for (const std::string& locus : loci)
      if (line.rfind(locus + " ", 0) == 0 || line.find(" " + locus + " ") != std::string::npos) return true;
    return false;
  };
  for (const char* file : {"qtl.key", "qtl.aef"}) {
    std::istringstream in(slurp(dir / file));
    std::string text;
    int line_number = 0;
    for (std::string line; std::getline(in, line);)
      if ((std::string(file) == "qtl.aef" && ++line_number <= 2) || kept(line)) text += line + "\n";
    std::ofstream(dir / file) << text;
  }
}

// The fixture's families with Y2 beside Y1: the model the scan's null fits make reaches the
// independent maximum (-1097.10), and the scan over L04, L05 and L09 chooses L05 (LRT 19.28 on 2
// degrees of freedom, AIC 2198.92), where fits stopped short of their maxima once chose L09.
TEST(TwoTraitFit, QtlFixtureWithTwoTraits) {
  const fs::path dir = scratch_folder(qtl_data, {"qtl.def", "qtl.ped", "qtl.key", "qtl.aef"});
  ASSERT_EQ(run_in_folder(dir, "/usr/bin/python3 '" + peers + "/multitrait_maximum.py' qtl.ped -2 -1"), 0)
      << slurp(dir / "peers.log");
  const double maximum = printed(slurp(dir / "peers.log"), "loglik");
  const std::string traits = "TRAIT = Y1, GRAND, SEX\nTRAIT = Y2, GRAND, SEX\n";
  const std::string files = "VERBOSE = NO\nLOCUS_FILE = qtl.def\nPEDIGREE_FILE = qtl.ped\nOUTPUT_FILE = run.out\n"
                            "SUMMARY_FILE = run.sum\n";

  const BinaryOutcome user = run_control(dir, "user.ctl", files + "OPTION = 31\n" + traits);
  std::string output = slurp(dir / "run.out");
  ASSERT_EQ(user.status, 0) << user.terminal << output;
  EXPECT_NEAR(printed(output, user_marker), maximum, 1e-4) << output;

  keep_loci(dir, {"L04", "L05", "L09"});
  const BinaryOutcome scan = run_control(
      dir, "scan.ctl", files + "OPTION = 20\nMODEL = 1\nALLELE_COUNT_FILE = qtl.aef\nMODEL_LOCI = L04, L05, L09\n" + traits);
  output = slurp(dir / "run.out");
  ASSERT_EQ(scan.status, 0) << scan.terminal << output;
  EXPECT_EQ(output.find("DID NOT CONVERGE"), std::string::npos) << output;
  EXPECT_NE(output.find(" THE LIKELIHOOD RATIO TEST STATISTIC IS  0.1928E+02 AT LOCUS L05.\n"
                        " THIS CHI-SQUARE STATISTIC HAS   2 DEGREES OF FREEDOM."),
            std::string::npos)
      << output;
  EXPECT_NE(slurp(dir / "run.sum").find(" THE BEST FIT BY AKAIKE'S INFORMATION CRITERION, AT LOCUS L05:\n"
                                        " AIC = 2198.9178, LOG-LIKELIHOOD = -1087.4589\n"),
            std::string::npos)
      << slurp(dir / "run.sum");
  fs::remove_all(dir);
}

// Searches held to one iteration: option 31 reports its estimates with the warning on the terminal
// (VERBOSE is off) and in the summary file; the strain score test and the QTL scan refuse to test
// against a null model short of its maximum.
TEST(TwoTraitFit, FitShortOfItsMaximumSaysSo) {
  const fs::path dir = test_folder();
  ASSERT_EQ(run_in_folder(dir, "/usr/bin/python3 '" + peers + "/two_trait_null_studies.py' --studies 1 --out ."), 0)
      << slurp(dir / "peers.log");
  const std::string held = "MAXIMUM_ITERATIONS = 1\nMAXIMUM_ITERATIONS_DEFAULT = 1\n";
  const std::string warning =
      " *** WARNING *** THE PARAMETER SEARCH DID NOT CONVERGE IN 1 ITERATION (MAXIMUM_ITERATIONS):\n"
      " THE ESTIMATES REPORTED ARE THE BEST IT FOUND, NOT A MAXIMUM OF THE LIKELIHOOD.\n";
  struct Case {
    const char* label;
    std::string option;
    int status;
    std::string said;       // in the output file
    std::string not_said;   // nowhere in the output file
  };
  for (const Case& c : {Case{"user model", user_model, 0, user_marker, "NULL MODEL"},
                        Case{"strain score test", strain_test, 1,
                             " *** ERROR *** THE NULL MODEL WITHOUT STRAIN EFFECTS DID NOT REACH A MAXIMUM OF ITS\n"
                             " LIKELIHOOD, SO THE SCORE TEST OF THE STRAIN EFFECTS CANNOT BE CALCULATED.\n",
                             "SCORE TEST STATISTIC"},
                        Case{"QTL scan", "OPTION = 20\nMODEL = 1\nTRAIT = Y1, GRAND, SEX\nTRAIT = Y2, GRAND, SEX\n", 1,
                             " *** ERROR *** THE NULL MODEL DID NOT REACH A MAXIMUM OF ITS LIKELIHOOD,\n"
                             " SO NO LOCUS CAN BE TESTED AGAINST IT.\n",
                             "LIKELIHOOD RATIO TEST STATISTIC"}}) {
    SCOPED_TRACE(c.label);
    const BinaryOutcome run = run_control(dir, "run.ctl", study_control("study01.ped", held + c.option));
    const std::string output = slurp(dir / "run.out");
    EXPECT_EQ(run.status, c.status) << run.terminal << output;
    EXPECT_NE(run.terminal.find(warning), std::string::npos) << run.terminal;
    EXPECT_NE(output.find(warning), std::string::npos) << output;
    EXPECT_NE(slurp(dir / "run.sum").find(warning), std::string::npos);
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
    EXPECT_EQ(output.find(c.not_said), std::string::npos) << output;
    EXPECT_EQ(slurp(dir / "run.sum").find("AKAIKE"), std::string::npos);
  }
  fs::remove_all(dir);
}

}  // namespace
