// Runs of the parlix binary with option 24 on the PLINK-simulated study of
// tests/peers/option24_fixture.py, each in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../support/binary_run.h"

namespace fs = std::filesystem;

namespace {

using namespace parlix::testing_support;

const std::string fixtures = std::string(PARLIX_TEST_DATA) + "/snp/option24/";

struct MarkerScanRunTest : ScratchFolderTest {
  void SetUp() override { copy_files(fixtures, dir, {"cc.ped", "cc.snpdef", "cc.bed", "study.def"}); }

  // Runs parlix on a control file made of the case-control study's lines and `extra`.
  int parlix(const std::string& extra) {
    return run_control(dir, "scan.ctl",
                       "OPTION = 24\nLOCUS_FILE = study.def\nSNP_DEF_FILE = cc.snpdef\n"
                       "SNP_DATA_FILE = cc.bed\nPEDIGREE_FILE = cc.ped\nOUTPUT_FILE = scan.out\n"
                       "PLOT_FILE = scan.csv\nQUANTITATIVE_TRAIT = TRAIT\nVERBOSE = 0\nMODEL = 2\n" +
                           extra)
        .status;
  }
};

}  // namespace

TEST_F(MarkerScanRunTest, NoAnalysisRequested) {
  EXPECT_EQ(parlix("DO_MARGINAL_ANALYSIS = FALSE\n"), 0);
  const std::string out = slurp(dir / "scan.out");
  EXPECT_NE(out.find("\n *** WARNING *** THE SNP ASSOCIATION OPTION WAS REQUESTED\n"
                     " BUT NONE OF THE ANALYSIS PROCEDURES, MARGINAL, LASSO, PAIR-WISE, OR\n"
                     " LASSO-BASED INTERACTION, WERE SELECTED. NO ANALYSIS WILL BE PERFORMED.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("*** ERROR ***"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir / "scan.csv"));
  EXPECT_NE(slurp(dir / "scan.sum").find("\n                          ALL SNPS CODOMINANT\n"), std::string::npos);
}

TEST_F(MarkerScanRunTest, InvalidModel) {
  EXPECT_EQ(parlix("MODEL = 3\n"), 1);
  const std::string out = slurp(dir / "scan.out");
  EXPECT_NE(out.find("\n *** ERROR *** FOR THE SNP ASSOCIATION ANALYSIS OPTION\n"
                     " MODEL 1 INDICATES ORDINARY REGESSION, AND\n"
                     " MODEL 2 INDICATES LOGISTIC REGESSION.\n"
                     " THE MODEL NUMBER HAS BEEN SET TO THE INVALID NUMBER: 3\n"
                     " PARLIX TERMINATED!\n"),
            std::string::npos)
      << out;
}

// A person without a trait value leaves the person list before the option: the case-control
// check sees only persons with values, and the marginal analysis finishes.
TEST_F(MarkerScanRunTest, PersonWithoutTraitValue) {
  std::string ped = slurp(dir / "cc.ped");
  const std::size_t end = ped.find('\n');
  ped.replace(ped.rfind(' ', end) + 1, end - ped.rfind(' ', end) - 1, ".");
  std::ofstream(dir / "cc.ped") << ped;
  EXPECT_EQ(parlix("SNP_DOMINANCE_MODEL = 3\n"), 0);
  const std::string out = slurp(dir / "scan.out");
  EXPECT_EQ(out.find("*** ERROR ***"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(dir / "scan.csv"));
  EXPECT_NE(slurp(dir / "scan.sum").find("\n              MAXIMIZING OVER THREE SNP DOMINANCE MODELS\n"),
            std::string::npos);
}
