// Runs the parlix binary's lasso selection (option 24, DO_LASSO_ANALYSIS) on the simulated study
// of tests/data/option24/e2e, written by tests/peers/option24_lasso_fixture.py: 300 persons, 100
// SNPs with complete genotypes, five of them causal. The lasso asked for five predictors picks the
// five causal SNPs; their refit equals the reference least-squares fit (numpy) and its drop-one F
// tests (scipy) to the printed precision, and so it does with the trait in units of 1E-10 and
// 1E+10, the estimates then scaled by the units.
//
// lasso_table.sum is the summary file of that run from the lasso title to the last row. After a
// deliberate change of the table, regenerate it with
//     PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source marker_scan_lasso_test
// and review the difference before checking it in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;

namespace {

using namespace parlix::testing_support;

const std::string fixtures = std::string(PARLIX_TEST_DATA) + "/option24/e2e/";
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// name -> (estimate, p-value) of the reference refit; the intercept under "intercept".
std::map<std::string, std::pair<double, double>> refit_reference() {
  std::map<std::string, std::pair<double, double>> ref;
  for_each_keyed_line(fixtures + "lasso_refit.tsv", [&ref](const std::string& name, std::istringstream& f) {
    double estimate = 0.0, pvalue = 0.0;
    f >> estimate >> pvalue;
    ref[name] = {estimate, pvalue};
  });
  return ref;
}

struct LassoRun : ScratchFolderTest {
  void SetUp() override {
    copy_files(fixtures, dir, {"lasso.ctl", "study.def", "study.snpdef", "study.bed", "study.ped"});
  }

  // Runs the study; the table from its title to its fifth row, which follows the heading's two
  // blank lines, and its five rows.
  void run_table(std::string& text, std::vector<std::string>& rows) {
    const BinaryOutcome run = run_parlix(dir, "lasso.ctl");
    ASSERT_EQ(run.status, 0) << run.terminal << slurp(dir / "lasso.out");
    const auto summary = lines_of(slurp(dir / "lasso.sum"));
    const auto title =
        std::find(summary.begin(), summary.end(), "         ORDINARY REGRESSION: BEST LASSO PREDICTORS");
    const auto last_heading =
        std::find(title, summary.end(), std::string(105, ' ') + "FREQUENCY    P-VALUE       RATE");
    ASSERT_GE(std::distance(last_heading, summary.end()), 8) << slurp(dir / "lasso.sum");
    const std::vector<std::string> table(title, last_heading + 8);
    rows.assign(last_heading + 3, last_heading + 8);
    text.clear();
    for (const std::string& line : table) text += line + "\n";
    EXPECT_NE(std::find(table.begin(), table.end(), " THE NUMBER OF PREDICTORS SELECTED =      5"), table.end());
    if (last_heading + 8 < summary.end()) {
      EXPECT_TRUE(last_heading[8].empty()) << "no sixth row";
    }
  }
};

// Half a unit of the fifth significant digit of a cell: "(F11.5)" has five decimals, the exponent
// form "0.ddddd" five digits before its exponent.
double half_digit(const std::string& cell) {
  const std::size_t e = cell.find('E');
  return e == std::string::npos ? 5.1e-6 : 5.1e-6 * std::pow(10.0, std::stoi(cell.substr(e + 1)));
}

// The rows select the five causal SNPs; their effect estimates are the reference's in units of
// the trait given, their leave-one-out indices the reference's.
void expect_reference_refit(const std::vector<std::string>& rows, double units) {
  const auto ref = refit_reference();
  std::set<std::string> names;
  for (const std::string& row : rows) {
    const std::string name = row.substr(1, row.find(' ', 1) - 1);
    names.insert(name);
    ASSERT_TRUE(ref.count(name)) << row;
    // Effect estimate "(F11.5)" or its exponent form; leave-one-out index "(E11.5)" below 1e-4.
    const std::string estimate = row.substr(67, 11);
    const double index = std::stod(row.substr(53, 11));
    EXPECT_NEAR(std::stod(estimate), units * ref.at(name).first, half_digit(estimate)) << row;
    EXPECT_NEAR(index, ref.at(name).second, 5.1e-5 * ref.at(name).second) << row;
  }
  EXPECT_EQ(names, (std::set<std::string>{"causal_0", "causal_1", "causal_2", "causal_3", "causal_4"}));
}

TEST_F(LassoRun, FiveCausalSnpsSelectedAndRefitted) {
  std::string text;
  std::vector<std::string> rows;
  run_table(text, rows);
  expect_golden(text, fixtures + "lasso_table.sum");
  expect_reference_refit(rows, 1.0);
}

// The trait in units of 1E-10 and of 1E+10 (its values written with the exponent appended): the
// same five SNPs, their estimates in the trait's units, the same leave-one-out indices.
TEST_F(LassoRun, TheSameSelectionInAnyUnitsOfTheTrait) {
  const std::string ped = slurp(dir / "study.ped");
  for (const auto& [exponent, units] : {std::pair{"E-10", 1e-10}, std::pair{"E+10", 1e10}}) {
    SCOPED_TRACE(exponent);
    std::string scaled;
    for (const std::string& line : lines_of(ped)) scaled += line + exponent + "\n";
    std::ofstream(dir / "study.ped") << scaled;
    std::string text;
    std::vector<std::string> rows;
    run_table(text, rows);
    expect_reference_refit(rows, units);
    // The tuning constant, 31.628 in units of 1, scales with the trait and shows its digits.
    const std::string label = " THIS WAS ACCOMPLISHED USING AN OVERALL TUNING CONSTANT =";
    const std::size_t at = text.find(label);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NEAR(std::stod(text.substr(at + label.size(), 9)), 31.628 * units, 0.02 * 31.628 * units) << text;
  }
}

// A covariate that the marginal tests find the data cannot test is no candidate of the lasso: R of
// tests/data/option24_testability/standardized_rounding reads 0.3 or 0.30000000000001 (the larger
// where Y is above its median), which STANDARDIZE would turn into -1 and +1, a perfect predictor of
// rounding. Asked for one predictor the lasso keeps norm, asked for ten it keeps norm and other;
// either way the table is that of the study with R exactly 0.3 throughout, and the refit is numpy's
// least squares of Y on the SNPs kept (estimates and drop-one F tests).
struct LassoCandidates : ScratchFolderTest {};

TEST_F(LassoCandidates, ACovariateTheDataCannotTestIsNoCandidate) {
  const std::string study = std::string(PARLIX_TEST_DATA) + "/option24_testability/standardized_rounding";
  const auto table = [](const fs::path& dir) {
    const std::string summary = slurp(dir / "lasso.sum");
    const std::size_t from = summary.find("         ORDINARY REGRESSION: BEST LASSO PREDICTORS");
    const std::size_t to = summary.find(" NOTE: THE LASSO ANALYSES ABOVE", from);
    return from == std::string::npos || to == std::string::npos ? summary : summary.substr(from, to - from);
  };
  struct Case {
    std::string desired;
    std::vector<std::string> kept;
  };
  for (const Case& c : {Case{"10, 1", {"norm"}}, Case{"10", {"norm", "other"}}}) {
    SCOPED_TRACE(c.desired);
    std::string tables[2];
    fs::path dirs[2];
    for (int exact = 0; exact <= 1; ++exact) {
      dirs[exact] = dir / (c.desired.size() == 2 ? "ten" : "one") / (exact ? "exact" : "as_read");
      fs::create_directories(dirs[exact]);
      copy_files(study, dirs[exact], {"study.def", "study.snpdef", "study.bed", "study.ped"});
      std::string control = slurp(fs::path(study) / "lasso.ctl");
      control.replace(control.find("DESIRED_PREDICTORS = 10, 1"), 26, "DESIRED_PREDICTORS = " + c.desired);
      std::ofstream(dirs[exact] / "lasso.ctl") << control;
      if (exact) {
        std::string ped;
        for (const std::string& line : lines_of(slurp(dirs[exact] / "study.ped")))
          ped += line.substr(0, line.rfind(' ')) + " 0.3\n";
        std::ofstream(dirs[exact] / "study.ped") << ped;
      }
      const BinaryOutcome run = run_parlix(dirs[exact], "lasso.ctl");
      ASSERT_EQ(run.status, 0) << run.terminal << slurp(dirs[exact] / "lasso.out");
      tables[exact] = table(dirs[exact]);
    }
    EXPECT_EQ(tables[0], tables[1]);
    std::string names;
    for (const std::string& name : c.kept) names += " " + name;
    ASSERT_EQ(std::system(("cd '" + dirs[0].string() + "' && /usr/bin/python3 '" + std::string(PARLIX_PEERS) +
                           "/option24_study_reference.py' study Y refit" + names + " > refit.txt")
                              .c_str()),
              0);
    std::vector<std::string> rows;
    for (const std::string& line : lines_of(tables[0]))
      if (line.rfind(" norm ", 0) == 0 || line.rfind(" other ", 0) == 0 || line.rfind(" R ", 0) == 0)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), c.kept.size()) << tables[0];
    std::istringstream refit(slurp(dirs[0] / "refit.txt"));
    for (const std::string& row : rows) {
      std::string name;
      double estimate = 0.0, pvalue = 0.0;
      refit >> name >> estimate >> pvalue;
      EXPECT_EQ(row.substr(1, row.find(' ', 1) - 1), name) << row;
      EXPECT_NEAR(std::stod(row.substr(53, 11)), pvalue, 5.1e-6) << row;
      EXPECT_NEAR(std::stod(row.substr(67, 11)), estimate, 5.1e-6) << row;
    }
  }
}

}  // namespace
