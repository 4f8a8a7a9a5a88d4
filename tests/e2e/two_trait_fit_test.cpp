// The polygenic fit of two traits through the binary, against an independent maximiser of the
// same multivariate-normal likelihood (tests/peers/multitrait_maximum.py, numpy and scipy): on
// simulated null studies of small families (tests/peers/two_trait_null_studies.py, a strain
// without effect) the log-likelihoods that option 31 and option 20 model 3 print lie within 1e-4
// of the independent maximum (tests/unit/polygenic_fit_test.cpp fits two dozen such studies); on
// the families of tests/data/qtl_scan with the traits Y1 and Y2, option 31 and the QTL scan's null
// fits reach that maximum and the scan's fit at L05 the maximum with L05's allele counts in the
// mean, its test and Akaike's criterion following from them. A fit held short of its maximum says so on
// the terminal and in the summary file, and no test is built on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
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
    if (!user) {
      EXPECT_NE(output.find(" THE SCORE TEST STATISTIC OF THE STRAIN EFFECTS IS"), std::string::npos);
    }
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

// The six covariance estimates (ADDITIVE Y1 Y1, Y2 Y1, Y2 Y2, then ENVIRONMENTAL) of the estimate
// summary that begins at `from`.
std::vector<double> covariance_estimates(const std::string& output, std::size_t from) {
  std::istringstream in(output.substr(from));
  std::vector<double> estimates;
  for (std::string line; estimates.size() < 6 && std::getline(in, line);) {
    const std::vector<std::string> f = fields_of(line);
    if (f.size() == 6 && (f[2] == "ADDITIVE" || f[2] == "ENVIRONMENTAL")) estimates.push_back(std::stod(f[3]));
  }
  return estimates;
}

// The maximum and the lower triangles of G and E ("G g11 g21 g22", "E ...") a maximiser printed.
struct Maximum {
  double loglikelihood = 0.0;
  std::vector<double> covariances;  // G, then E
};

Maximum maximum_of(const std::string& printed_lines) {
  Maximum m;
  m.loglikelihood = printed(printed_lines, "loglik");
  for (const char* matrix : {"\nG ", "\nE "}) {
    std::istringstream in(from_marker(printed_lines, matrix));
    std::string label;
    double x = 0.0;
    in >> label;
    for (int k = 0; k < 3 && in >> x; ++k) m.covariances.push_back(x);
  }
  return m;
}

// The fixture's families with Y2 beside Y1, against the independent maximiser of the null model
// and of the model with the expected allele counts of L05 in the mean (its two allele effects per
// trait summing to 0). Option 31 reaches the null maximum (-1097.10). The scan over L04, L05 and
// L09 fits the same null model (both of its fits reach the maximiser's covariances) and, at L05,
// the maximiser's locus fit: its covariances, its log-likelihood (the best fit by Akaike's
// criterion, with 12 free parameters: 4 of the means, 6 covariances, 2 allele effects) and the
// likelihood ratio statistic 2 (l1 - l0) on 2 degrees of freedom, where fits stopped short of
// their maxima once chose L09.
TEST(TwoTraitFit, QtlFixtureWithTwoTraits) {
  const fs::path dir = scratch_folder(qtl_data, {"qtl.def", "qtl.ped", "qtl.key", "qtl.aef"});
  keep_loci(dir, {"L04", "L05", "L09"});
  const std::string maximiser = "/usr/bin/python3 '" + peers + "/multitrait_maximum.py' qtl.ped -2 -1";
  ASSERT_EQ(run_in_folder(dir, maximiser), 0) << slurp(dir / "peers.log");
  const Maximum null = maximum_of(slurp(dir / "peers.log"));
  fs::remove(dir / "peers.log");
  ASSERT_EQ(run_in_folder(dir, maximiser + " --counts qtl.aef L05"), 0) << slurp(dir / "peers.log");
  const Maximum locus = maximum_of(slurp(dir / "peers.log"));
  ASSERT_EQ(null.covariances.size(), 6u);
  ASSERT_EQ(locus.covariances.size(), 6u);
  const std::string traits = "TRAIT = Y1, GRAND, SEX\nTRAIT = Y2, GRAND, SEX\n";
  const std::string files = "VERBOSE = NO\nLOCUS_FILE = qtl.def\nPEDIGREE_FILE = qtl.ped\nOUTPUT_FILE = run.out\n"
                            "SUMMARY_FILE = run.sum\n";

  const BinaryOutcome user = run_control(dir, "user.ctl", files + "OPTION = 31\n" + traits);
  std::string output = slurp(dir / "run.out");
  ASSERT_EQ(user.status, 0) << user.terminal << output;
  EXPECT_NEAR(printed(output, user_marker), null.loglikelihood, 1e-4) << output;

  const BinaryOutcome scan = run_control(
      dir, "scan.ctl", files + "OPTION = 20\nMODEL = 1\nALLELE_COUNT_FILE = qtl.aef\nMODEL_LOCI = L04, L05, L09\n" + traits);
  output = slurp(dir / "run.out");
  ASSERT_EQ(scan.status, 0) << scan.terminal << output;
  EXPECT_EQ(output.find("DID NOT CONVERGE"), std::string::npos) << output;
  // The estimate summaries: the two null fits first, the fit at L05 the last before its test.
  const std::string heading = "SUMMARY FOR COVARIANCE PARAMETERS";
  const std::string test_line = " THE LIKELIHOOD RATIO TEST STATISTIC IS ";
  const std::size_t l05_test = output.find(" AT LOCUS L05.\n THIS CHI-SQUARE STATISTIC HAS   2 DEGREES OF FREEDOM.");
  ASSERT_NE(l05_test, std::string::npos) << output;
  const std::size_t first = output.find(heading);
  const std::vector<std::pair<std::size_t, const Maximum*>> fits = {
      {first, &null}, {output.find(heading, first + 1), &null}, {output.rfind(heading, l05_test), &locus}};
  for (const auto& [at, reference] : fits) {
    SCOPED_TRACE(at);
    ASSERT_NE(at, std::string::npos);
    const std::vector<double> estimates = covariance_estimates(output, at);
    ASSERT_EQ(estimates.size(), 6u) << output.substr(at, 800);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(estimates[k], reference->covariances[k], 5e-4) << k;
  }
  // The statistic as written, 0.dddE+02: within half its last digit of 2 (l1 - l0).
  const std::size_t statistic_at = output.rfind(test_line, l05_test) + test_line.size();
  EXPECT_NEAR(std::stod(output.substr(statistic_at, 11)), 2.0 * (locus.loglikelihood - null.loglikelihood), 5e-3);
  const std::string summary = slurp(dir / "run.sum");
  const std::string best = " THE BEST FIT BY AKAIKE'S INFORMATION CRITERION, AT LOCUS L05:\n AIC = ";
  ASSERT_NE(summary.find(best), std::string::npos) << summary;
  std::istringstream aic(summary.substr(summary.find(best) + best.size()));
  double criterion = 0.0;
  double loglikelihood = 0.0;
  std::string comma, label, equals;
  aic >> criterion >> comma >> label >> equals >> loglikelihood;
  EXPECT_EQ(label + equals, "LOG-LIKELIHOOD=");
  EXPECT_NEAR(loglikelihood, locus.loglikelihood, 1e-4);
  EXPECT_NEAR(criterion, 2.0 * 12 - 2.0 * locus.loglikelihood, 2e-4);
  fs::remove_all(dir);
}

// Searches held to one iteration: option 31 reports its estimates with the warning on the terminal
// (VERBOSE is off) and in the summary file; the strain score test and the QTL scan refuse to test
// against a null model short of its maximum. Of the two fits the one kept warns, once, after both
// reports: the first fit's warning is not left beside it.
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
    const auto count = [&warning](const std::string& text) {
      int k = 0;
      for (std::size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1)) ++k;
      return k;
    };
    EXPECT_EQ(count(run.terminal), 1) << run.terminal;
    EXPECT_EQ(count(output), 1) << output;
    EXPECT_EQ(count(slurp(dir / "run.sum")), 1);
    EXPECT_GT(output.find(warning), output.rfind("SUMMARY FOR COVARIANCE PARAMETERS")) << output;
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
    EXPECT_EQ(output.find(c.not_said), std::string::npos) << output;
    EXPECT_EQ(slurp(dir / "run.sum").find("AKAIKE"), std::string::npos);
  }
  fs::remove_all(dir);
}

}  // namespace
