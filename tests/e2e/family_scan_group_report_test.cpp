// The reports of the SNP-set kernel score test, run through the parlix binary on the fixture of
// tests/data/ped_gwas_kernel: the summary-file table of the best groups and the group plot file
// under each kernel, fixed by goldens (regenerate with PARLIX_UPDATE_GOLDEN=1
// build/debug/tests/parlix_e2e_tests --source family_scan_group_report_test and review the difference); the length of
// the table against desired_predictors(4); and the stop for a class without a parameter.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "../support/binary_run.h"
#include "../support/run_files.h"

using namespace parlix::testing_support;

namespace {

const std::string data = std::string(PARLIX_TEST_DATA) + "/ped_gwas_kernel";
const std::string title = "              PEDIGREE-BASED ASSOCIATION: BEST GROUP PREDICTORS";

std::string control(const std::string& extra) {
  return "OPTION = 29\nMODEL = 2\nLOCUS_FILE = ped.def\nPEDIGREE_FILE = ped.ped\nSNP_DEF_FILE = ped.snpdef\n"
         "SNP_DATA_FILE = ped.bed\nSNPS_TYPED_FACTOR = TYPED\nSNPS_TYPED_DESIGNATOR = YES\n"
         "TRAIT = TRAIT, GRAND, SEX\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nPLOT_FILE = run.csv\nVERBOSE = 0\n" +
         extra;
}

struct GroupRun {
  int status;
  std::string table;  // the summary file from the title on
  std::string plot;
  std::string output;
};

GroupRun run_group(const std::string& extra) {
  const std::filesystem::path dir = scratch_folder(data, {"ped.def", "ped.ped", "ped.snpdef", "ped.bed"});
  const BinaryOutcome r = run_control(dir, "run.ctl", control(extra));
  GroupRun out{r.status, from_marker(slurp((dir / "run.sum").string()), title),
          std::filesystem::exists(dir / "run.csv") ? slurp((dir / "run.csv").string()) : "",
          slurp((dir / "run.out").string())};
  std::filesystem::remove_all(dir);
  return out;
}

// The rows of the table: the lines after the blank line that ends its heading.
int table_rows(const std::string& table) {
  const std::size_t at = table.find("IN GROUP \n \n");
  if (at == std::string::npos) return -1;
  std::istringstream rows(table.substr(at + 12));
  int n = 0;
  for (std::string line; std::getline(rows, line) && !line.empty();) ++n;
  return n;
}

TEST(FamilyScanGroupReports, TableAndPlotFileOfEveryKernel) {
  for (int kernel = 1; kernel <= 4; ++kernel) {
    SCOPED_TRACE(kernel);
    const GroupRun r = run_group("IBS_KERNEL = " + std::to_string(kernel) + "\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_FALSE(r.table.empty());
    // Three groups of more than 3 SNPs: the group of 3 is neither listed nor plotted.
    EXPECT_EQ(table_rows(r.table), 3);
    EXPECT_EQ(r.table.find("GENE3 "), std::string::npos);
    EXPECT_EQ(r.plot.find("GENE3 "), std::string::npos);
    const std::string golden = data + "/kernel" + std::to_string(kernel) + "_report";
    expect_golden(r.table, golden + ".sum");
    expect_golden(r.plot, golden + ".csv");
  }
}

TEST(FamilyScanGroupReports, DesiredPredictorsBoundTheTableNotThePlotFile) {
  const GroupRun all = run_group("IBS_KERNEL = 4\n");
  struct Case {
    const char* desired;
    int rows;
  };
  for (const Case& c : {Case{"10, 10, 10, 0", 1}, Case{"10, 10, 10, 2", 2}, Case{"10, 10, 10, 50", 3}}) {
    SCOPED_TRACE(c.desired);
    const GroupRun r = run_group(std::string("IBS_KERNEL = 4\nDESIRED_PREDICTORS = ") + c.desired + "\n");
    EXPECT_EQ(table_rows(r.table), c.rows);
    EXPECT_EQ(r.plot, all.plot);
  }
}

// Text SNP input (the loci of text.def in the groups TA and TB): every name is the hyphen text.
TEST(FamilyScanGroupReports, TextInputShowsHyphenNames) {
  const std::filesystem::path dir = scratch_folder(data, {"text.def", "text.ped"});
  const BinaryOutcome r = run_control(
      dir, "run.ctl",
      "OPTION = 29\nMODEL = 2\nLOCUS_FILE = text.def\nPEDIGREE_FILE = text.ped\nTRAIT = Y, GRAND\n"
      "COVARIANCE_CLASS = ENVIRONMENTAL\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\nPLOT_FILE = run.csv\n"
      "VERBOSE = 0\n");
  ASSERT_EQ(r.status, 0) << slurp((dir / "run.out").string());
  const std::string table = from_marker(slurp((dir / "run.sum").string()), title);
  EXPECT_EQ(table_rows(table), 2);
  expect_golden(table, data + "/text_report.sum");
  expect_golden(slurp((dir / "run.csv").string()), data + "/text_report.csv");
  std::filesystem::remove_all(dir);
}

TEST(FamilyScanGroupReports, ClassWithoutAParameterStops) {
  const GroupRun r = run_group("GROUP_FACTOR = HOUSE\nCOVARIANCE_CLASS = ADDITIVE\nCOVARIANCE_CLASS = HOUSEHOLD, 0\n"
                    "COVARIANCE_CLASS = ENVIRONMENTAL\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\n *** ERROR *** FOR PEDIGREE-BASED GWAS ANALYSIS OF GROUPS OF PREDICTORS\n"
                          " EVERY COVARIANCE CLASS MUST HAVE ONE PARAMETER.\n PARLIX TERMINATED!\n"),
            std::string::npos)
      << r.output;
  EXPECT_TRUE(r.table.empty());
}

}  // namespace
