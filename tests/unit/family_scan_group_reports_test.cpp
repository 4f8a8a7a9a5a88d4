// The reports of the SNP-set kernel score test: a group of more than 9999 predictors shows its
// size with a blank and all its digits, in the summary table and in the plot file, never asterisks
// nor a size cut to four characters.
#include "options/family_scan/family_scan_group_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

TEST(FamilyScanGroupReports, SizesTooWideForTheirField) {
  reset_constants();
  build_study({.variables = {{"BMI"}}, .persons = unrelated("MF"), .traits = {{}}});
  cfg.snp_binary_files = 1;
  sd.snp_group.allocate(2);
  sd.snp_group(1) = {.name = "WIDE", .size = 12345};
  sd.snp_group(2) = {.name = "NARROW", .size = 7};
  family_scan_option::GroupTests tests;
  tests.group = {1, 2};
  tests.statistic.resize(2);
  tests.statistic[0].pvalue = 0.5;
  tests.statistic[1].pvalue = 0.01;
  tests.sort_key.allocate(2);
  tests.sort_key(1) = 2;
  tests.sort_key(2) = 1;
  const std::string plot = ::testing::TempDir() + "group_sizes_" + std::to_string(::getpid()) + ".csv";
  cfg.plot_file = plot;
  io::open(plot_unit, plot, io::Status::Replace);
  {
    RunFiles files("group_sizes");
    family_scan_option::write_group_reports(tests, 10);
    const std::string summary = files.summary();
    EXPECT_NE(summary.find("\n NARROW               0.01000     7\n WIDE                 0.50000   12345\n"),
              std::string::npos)
        << summary;
  }
  EXPECT_EQ(slurp(plot),
            "Group_Name,      -Log10(P-val), Predictors\n"
            "WIDE            ,     0.30103 ,  12345\n"
            "NARROW          ,     2.00000 ,    7\n");
  std::remove(plot.c_str());
  reset_constants();
  reset_shared_data();
}
