// Whole runs of the parlix binary with option 24's lasso interaction analysis on the study of
// tests/peers/option24_interaction_fixture.py (a built-in IX1 x IX2 interaction): the table of
// chosen terms equals its golden copy, and its numbers equal R's
// (tests/peers/option24_interaction_reference.R) to the printed precision.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace {

using namespace parlix::testing_support;

const std::string fixtures = std::string(PARLIX_TEST_DATA) + "/snp/option24/";
const std::string table_title = "      ORDINARY REGRESSION: BEST LASSO INTERACTION PREDICTORS";

// Half a unit of the last printed digit: "(F11.5)" at or above 1e-4, "(E11.5)" (five significant
// digits) below.
double printed_tolerance(double value) {
  return std::abs(value) >= 1e-4 ? 5e-6 * (1 + 1e-9) : 5e-5 * std::abs(value);
}

struct Term {
  double member_p, loot, estimate;
};

// term NAME member_p loot estimate, NAME as "IX1" or "IX1:IX2".
std::map<std::string, Term> reference() {
  std::map<std::string, Term> terms;
  for_each_keyed_line(fixtures + "ix_reference.tsv", [&terms](const std::string&, std::istringstream& s) {
    std::string name;
    Term t{};
    s >> name >> t.member_p >> t.loot >> t.estimate;
    terms[name] = t;
  });
  return terms;
}

struct LassoInteractionRun : ScratchFolderTest {
  void SetUp() override { copy_files(fixtures, dir, {"ix.ped", "ix.snpdef", "ix.bed", "study.def"}); }

  int parlix(const std::string& extra) {
    return run_control(dir, "scan.ctl",
                       "OPTION = 24\nLOCUS_FILE = study.def\nSNP_DEF_FILE = ix.snpdef\n"
                       "SNP_DATA_FILE = ix.bed\nPEDIGREE_FILE = ix.ped\nOUTPUT_FILE = scan.out\n"
                       "PLOT_FILE = scan.csv\nQUANTITATIVE_TRAIT = TRAIT\nVERBOSE = 0\nMODEL = 1\n" +
                           extra)
        .status;
  }
};

}  // namespace

TEST_F(LassoInteractionRun, ChosenTermsMatchR) {
  ASSERT_EQ(parlix("LASSO_INTERACTION = TRUE\nINTERACTION_LEVELS = 2\nDESIRED_PREDICTORS(2) = 4\n"
                   "DESIRED_PREDICTORS(3) = 3\n"),
            0)
      << slurp(dir / "scan.out");
  const std::string out = slurp(dir / "scan.out");
  EXPECT_EQ(out.find("*** ERROR ***"), std::string::npos) << out;
  EXPECT_EQ(out.find("*** WARNING ***"), std::string::npos) << out;

  // The table, from the empty line before its title to its last row.
  const std::string summary = slurp(dir / "scan.sum");
  const std::size_t start = summary.find("\n \n" + table_title + "\n");
  ASSERT_NE(start, std::string::npos) << summary;
  std::vector<std::string> lines;
  std::istringstream s(summary.substr(start + 1));
  for (std::string line; std::getline(s, line) && !line.empty();) lines.push_back(line);
  std::string table;
  for (const std::string& line : lines) table += line + "\n";
  EXPECT_EQ(table, slurp(fixtures + "ix_lasso_interaction_table.txt"));

  // Rows: three cells, then the member names.
  const auto ref = reference();
  ASSERT_EQ(lines.size(), 6 + ref.size());
  for (std::size_t r = 6; r < lines.size(); ++r) {
    std::istringstream row(lines[r]);
    double member_p, loot, estimate;
    std::string name, second;
    row >> member_p >> loot >> estimate >> name;
    if (row >> second) name += ":" + second;
    ASSERT_TRUE(ref.count(name)) << lines[r];
    const Term& t = ref.at(name);
    EXPECT_NEAR(member_p, t.member_p, printed_tolerance(t.member_p)) << name;
    EXPECT_NEAR(loot, t.loot, printed_tolerance(t.loot)) << name;
    EXPECT_NEAR(estimate, t.estimate, printed_tolerance(t.estimate)) << name;
  }
}
