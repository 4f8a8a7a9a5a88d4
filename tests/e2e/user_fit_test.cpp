// Option 31 run whole through the binary with the supplied (empty) user hooks: on Y1 of
// tests/data/polygenic (GRAND and SEX, the default classes ADDITIVE and ENVIRONMENTAL) its estimate
// report is, line for line, the report of the built-in polygenic fit that option 20 makes of its
// null model on the same traits, and its log-likelihood, estimates and standard errors are those of
// base R's maximum-likelihood fit (tests/peers/polygenic_fit.R, case one_trait of
// polygenic_fit_reference.txt).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/polygenic_fit_reference.h"
#include "../support/run_files.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/polygenic";
const std::string study =
    "VERBOSE = NO\nLOCUS_FILE = polygenic.def\nPEDIGREE_FILE = polygenic.ped\nTRAIT = Y1, GRAND, SEX\n";

// The estimate report whose mean-parameter table is the `occurrence`-th of the text (from 1): the
// tables of the mean parameters and variance components, the total variance and the heritability.
std::string estimate_report(const std::string& text, int occurrence) {
  std::size_t at = std::string::npos;
  for (int k = 0; k < occurrence; ++k) {
    at = text.find("SUMMARY FOR MEAN PARAMETERS", at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) return "";
  }
  std::istringstream in(text.substr(at));
  std::string report;
  bool heritability = false;
  for (std::string line; std::getline(in, line);) {
    report += line + "\n";
    if (line.find("HERITABILITY") != std::string::npos) {
      heritability = true;
    } else if (heritability && line.find_first_not_of(' ') != std::string::npos) {
      break;
    }
  }
  return report;
}


}  // namespace

TEST(UserFit, SuppliedHooksGiveTheBuiltInPolygenicFit) {
  const fs::path dir = scratch_folder(data_dir, {"polygenic.def", "polygenic.ped"});
  const BinaryOutcome user =
      run_control(dir, "user.ctl", "OPTION = 31\nOUTPUT_FILE = user.out\nSUMMARY_FILE = user.sum\n" + study);
  ASSERT_EQ(user.status, 0) << user.terminal << slurp(dir / "user.out");
  const BinaryOutcome scan = run_control(
      dir, "scan.ctl", "OPTION = 20\nMODEL = 1\nOUTPUT_FILE = scan.out\nSUMMARY_FILE = scan.sum\n" + study);
  // The scan's locus M1 is untyped; only the null fits made before the scan matter here.
  ASSERT_NE(estimate_report(slurp(dir / "scan.out"), 2), "") << scan.terminal << slurp(dir / "scan.out");
  const std::string user_output = slurp(dir / "user.out");
  const std::string user_summary = slurp(dir / "user.sum");
  const std::string scan_output = slurp(dir / "scan.out");

  // Each run fits twice, the first fit reported in the output file; the second fit's report of
  // option 31 goes to the summary file under its heading.
  const std::string second = estimate_report(from_marker(user_summary, "EFFECT ESTIMATES UNDER THE USER MODEL"), 1);
  ASSERT_NE(second.find("HERITABILITY"), std::string::npos) << user_summary;
  EXPECT_EQ(second, estimate_report(scan_output, 2));
  EXPECT_EQ(estimate_report(user_output, 1), estimate_report(scan_output, 1));

  // The log-likelihood leaves out R's term -(n/2) ln 2π.
  const PolygenicFitReference r = polygenic_fit_reference("one_trait");
  std::istringstream log(from_marker(user_output, " LOG-LIKELIHOOD OF THE USER MODEL:"));
  std::string line;
  std::getline(log, line);
  EXPECT_NEAR(std::stod(line.substr(line.find(':') + 1)), r.loglik + 0.5 * r.n * std::log(2.0 * std::numbers::pi),
              1e-6)
      << line;
  std::getline(log, line);
  EXPECT_NE(line.find("OF ITS N = 1603 TRAIT VALUES"), std::string::npos) << line;

  // GRAND, FEMALE, MALE (FEMALE = −MALE), ADDITIVE, ENVIRONMENTAL against R's b0, b_sex, Va, Ve.
  std::vector<std::vector<std::string>> rows;  // trait, parameter, label ..., estimate, standard error
  std::istringstream table(second);
  for (std::string row; std::getline(table, row);) {
    const std::vector<std::string> w = words(row);
    if (w.size() >= 5 && w[0] == "Y1" && w[1].find_first_not_of("0123456789") == std::string::npos) rows.push_back(w);
  }
  ASSERT_EQ(rows.size(), 5u) << second;
  const std::vector<double> estimate = {r.estimates[0], -r.estimates[1], r.estimates[1], r.estimates[2],
                                        r.estimates[3]};
  const std::vector<double> se = {r.se[0], r.se[1], r.se[1], r.se[2], r.se[3]};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::size_t n = rows[k].size();
    EXPECT_NEAR(std::stod(rows[k][n - 2]), estimate[k], 2e-4) << k;
    EXPECT_NEAR(std::stod(rows[k][n - 1]), se[k], 5e-3 * se[k] + 1e-4) << k;
  }
  fs::remove_all(dir);
}

// The family study of examples/family_study, whose pedigree FAM2 is present in 3 copies: BMI is
// measured in 4 persons of FAM1, 5 of FAM2 and 2 of FAM3, so the log-likelihood counts
// 4 + 3 × 5 + 2 = 21 values, and the fit says so (it said 11). The same study with FAM2 written out
// three times has the same log-likelihood and count.
TEST(UserFit, PedigreeCopiesCountInTheTraitValues) {
  const std::string examples = std::string(PARLIX_TEST_DATA) + "/../../examples/family_study";
  const fs::path dir = scratch_folder(examples, {"study.def", "study.ped"});
  // The pedigree file with FAM2's copies written out, and the values of BMI (the last field before
  // a comment) counted with their copies.
  std::string written_out;
  int values = 0;
  {
    std::istringstream in(slurp(dir / "study.ped"));
    std::vector<std::string> block;
    int copies = 1;
    auto flush = [&] {
      for (int c = 0; c < copies && !block.empty(); ++c) {
        written_out += block[0] + (c == 0 ? "" : std::string(1, static_cast<char>('A' + c))) + "\n";
        for (std::size_t k = 1; k < block.size(); ++k) written_out += block[k] + "\n";
      }
      block.clear();
    };
    for (std::string line; std::getline(in, line);) {
      const std::vector<std::string> f = words(line.substr(0, line.find('!')));
      if (f.empty()) continue;
      if (f.size() <= 3) {  // a pedigree record: count, name and copies
        flush();
        copies = f.size() == 3 ? std::stoi(f[2]) : 1;
        block.push_back(f[0] + " " + f[1]);
        continue;
      }
      block.push_back(line);
      if (f.back() != ".") values += copies;
    }
    flush();
  }
  EXPECT_EQ(values, 21);
  std::ofstream(dir / "written_out.ped") << written_out;
  std::vector<double> loglikelihoods;
  for (const char* pedigree : {"study.ped", "written_out.ped"}) {
    SCOPED_TRACE(pedigree);
    const BinaryOutcome run = run_control(dir, "run.ctl",
                                          std::string("OPTION = 31\nVERBOSE = NO\nLOCUS_FILE = study.def\nPEDIGREE_FILE = ") +
                                              pedigree +
                                              "\nREAD_PEDIGREE_COPIES = YES\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\n"
                                              "TRAIT = BMI, GRAND, AGE\n");
    const std::string output = slurp(dir / "run.out");
    ASSERT_EQ(run.status, 0) << output;
    std::istringstream log(from_marker(output, " LOG-LIKELIHOOD OF THE USER MODEL:"));
    std::string line;
    std::getline(log, line);
    loglikelihoods.push_back(std::stod(line.substr(line.find(':') + 1)));
    std::getline(log, line);
    EXPECT_EQ(line, " (WITHOUT THE TERM -(N/2) LN(2 PI) OF ITS N = " + std::to_string(values) + " TRAIT VALUES)");
  }
  EXPECT_NEAR(loglikelihoods[0], loglikelihoods[1], 1e-6);
  fs::remove_all(dir);
}
