// The inbred-strain variant of option 20 run whole through the binary on the simulated strain panel
// of tests/data/strain_scan (tests/peers/strain_scan_fixture.py: 12 strains, 97 one-person
// pedigrees, 40 SNPs). At every focal SNP the likelihood-ratio statistic, its degrees of freedom
// and p-value agree with n log(RSS0 / RSS1) of R's lm(y ~ factor(block)) over the blocks of an
// independent computation (tests/peers/strain_scan_reference.R); the summary table is golden.
// Regenerate the golden with
//     PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source strain_scan_test
// and review the difference.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using parlix::testing_support::expect_golden;
using parlix::testing_support::for_each_keyed_line;
using parlix::testing_support::run_parlix;
using parlix::testing_support::scratch_folder;
using parlix::testing_support::slurp;

namespace {

const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/strain_scan";

struct Test {
  double statistic = 0.0;
  int df = 0;
  std::string p;  // as written
};

// The likelihood-ratio message of every focal SNP, by SNP name.
std::map<std::string, Test> tests_of(const std::string& output) {
  std::map<std::string, Test> out;
  const std::regex message(R"( THE LIKELIHOOD RATIO TEST STATISTIC IS\s*(\S+) AT LOCUS (\S+)\.
 THIS CHI-SQUARE STATISTIC HAS\s*(\d+) DEGREES OF FREEDOM\.
 THIS HAS APPROXIMATE P-VALUE (.{9})\.)");
  for (std::sregex_iterator it(output.begin(), output.end(), message), end; it != end; ++it)
    out[(*it)[2].str()] = {std::stod((*it)[1].str()), std::stoi((*it)[3].str()), (*it)[4].str()};
  return out;
}

struct Reference {
  double statistic = 0.0;
  int df = 0;
  double p = 0.0;
};

std::map<std::string, Reference> references() {
  std::map<std::string, Reference> out;
  for_each_keyed_line(data_dir + "/lrt_reference.txt", [&](const std::string& snp, std::istream& in) {
    Reference& r = out[snp];
    in >> r.statistic >> r.df >> r.p;
  });
  return out;
}

// Runs a control file; the statistics of its focal SNPs against R in the order written.
void check_against_r(const std::string& control, const std::vector<std::string>& focal, std::string& summary) {
  const fs::path dir = scratch_folder(data_dir, {"strains.def", "strains.ped", "strains.snpdef", "strains.bed", control});
  const auto run = run_parlix(dir, control);
  const std::string stem = control.substr(0, control.find('.'));
  const std::string output = slurp(dir / (stem + ".out"));
  ASSERT_EQ(run.status, 0) << output;
  const std::map<std::string, Test> ours = tests_of(output);
  const std::map<std::string, Reference> r = references();
  ASSERT_EQ(ours.size(), focal.size()) << output;
  for (const std::string& snp : focal) {
    SCOPED_TRACE(snp);
    ASSERT_TRUE(ours.count(snp));
    const Test& t = ours.at(snp);
    const Reference& ref = r.at(snp);
    // The statistic is written "(E11.4)": equal to R within the rounding of its fifth digit.
    const double step = 0.5e-4 * std::pow(10.0, std::ceil(std::log10(ref.statistic)));
    EXPECT_NEAR(t.statistic, ref.statistic, step + 1e-5 * ref.statistic);
    EXPECT_EQ(t.df, ref.df);
    EXPECT_NEAR(std::stod(t.p), ref.p, 0.5e-6 + 1e-5 * ref.p);
  }
  summary = slurp(dir / (stem + ".sum"));
}

TEST(StrainScanRun, EveryThirdSnpAgainstLinearModels) {
  std::string summary;
  check_against_r("scan.ctl",
                  {"rs03", "rs06", "rs09", "rs12", "rs15", "rs18", "rs21", "rs24", "rs27", "rs30", "rs33", "rs36"},
                  summary);
  // (40 - 4) / 3 = 12 tests: no list of the ten most significant loci.
  EXPECT_EQ(summary.find("THE 10 MOST SIGNIFICANT"), std::string::npos);
  expect_golden(summary, data_dir + "/scan.sum");
}

TEST(StrainScanRun, ZoomWindowClippedAtTheLastSnp) {
  std::string summary;
  check_against_r("zoom.ctl", {"rs37", "rs38", "rs39", "rs40"}, summary);
  EXPECT_NE(summary.find(" NAME            NAME    POSITION   NAME       STRAIN    ESTIMATE     STRAIN    ESTIMATE"),
            std::string::npos)
      << summary;
}

}  // namespace
