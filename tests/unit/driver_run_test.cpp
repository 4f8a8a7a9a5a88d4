// The run function of the binary called twice in one process, as the end-to-end helpers and the
// fuzz targets do: each run starts from the same state, its random stream built afresh from the
// control file's seeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "../support/binary_run.h"
#include "driver/run.h"
#include "host/core/constants.h"

namespace fs = std::filesystem;
using namespace parlix;
using parlix::testing_support::ScratchFolderTest;
using parlix::testing_support::slurp;

namespace {

const std::string study = std::string(PARLIX_TEST_DATA) + "/option24/";

struct DriverRunTest : ScratchFolderTest {
  // Option 24 on the golden study with its missing SNP genotypes filled in at random; the run's
  // files go to the scratch folder under `stem`.
  int run(const std::string& stem) {
    const fs::path control = dir / (stem + ".ctl");
    std::ofstream(control) << "OPTION = 24\nMODEL = 1\nLOCUS_FILE = " << study << "study.def\nPEDIGREE_FILE = " << study
                           << "study.ped\nSNP_DEF_FILE = " << study << "study.snpdef\nSNP_DATA_FILE = " << study
                           << "study.bed\nTRAIT = BMI, GRAND, SEX, AGE, DIET\nSNP_DOMINANCE_MODEL = 0\n"
                           << "FILL_IN_MISSING_SNPS = YES\nVERBOSE = 0\nOUTPUT_FILE = "
                           << (dir / (stem + ".out")).string() << "\nPLOT_FILE = " << (dir / (stem + ".csv")).string()
                           << "\n";
    return driver::run(control.string());
  }
  // The file without the time and date of the banner, which may differ between two runs.
  std::string read(const std::string& name) const {
    static const std::regex clock(" TIME OF DAY   : [0-9:]+\n MONTH/DAY/YEAR: [0-9/]+\n");
    return std::regex_replace(slurp(dir / name), clock, "");
  }
};

}  // namespace

TEST_F(DriverRunTest, TwoRunsWithRandomFillInWriteTheSameFiles) {
  ASSERT_EQ(run("first"), 0) << read("first.out");
  // The fill-ins drew from the run's own stream: the configured seeds stay as the control file
  // set them.
  EXPECT_EQ(cfg.seed1, Constants{}.seed1);
  EXPECT_EQ(cfg.seed2, Constants{}.seed2);
  EXPECT_EQ(cfg.seed3, Constants{}.seed3);

  ASSERT_EQ(run("second"), 0) << read("second.out");
  EXPECT_EQ(read("first.out"), read("second.out"));
  EXPECT_EQ(read("first.sum"), read("second.sum"));
  EXPECT_EQ(read("first.csv"), read("second.csv"));
  EXPECT_FALSE(read("first.csv").empty());
}
