#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "support/complexity_skip.h"
#include "../support/run_files.h"

using namespace parlix;

namespace {
struct ComplexitySkip : ::testing::Test {
  std::unique_ptr<testing_support::RunFiles> run;
  void SetUp() override {
    reset_constants();
    reset_shared_data();
    cfg.verbose = 0;
    run = std::make_unique<testing_support::RunFiles>("complexity_skip");
    cfg.output_file = "study.out";
    cfg.pedigrees = 3;
    sd.pedigree_summary.allocate(3);
    sd.peeling_engine_count.allocate(3);
    // One person a pedigree, for the view the screening takes.
    for (auto* range : {&sd.pedigree_start, &sd.pedigree_finish, &sd.pedigree_twin_finish}) {
      range->allocate(3);
      for (int p = 1; p <= 3; ++p) (*range)(p) = p;
    }
    const char* names[] = {"FAM1", "LONGNAME", "F3"};
    const double counts[] = {10.0, 6.0e7, 8.0e7};
    for (int p = 1; p <= 3; ++p) {
      sd.pedigree_summary(p).name = names[p - 1];
      sd.peeling_engine_count(p) = counts[p - 1];
    }
  }
  void TearDown() override {
    run.reset();
    reset_constants();
    reset_shared_data();
  }
  std::pair<std::string, std::string> files() {
    return {run->output(), run->summary()};
  }
};
}  // namespace

TEST_F(ComplexitySkip, NothingSkippedWritesNothingAndClearsTheWarningFlag) {
  analysis_support::print_skipped_pedigrees();
  analysis_support::warn_if_no_information();
  EXPECT_EQ(cfg.all_families_checked, 1);
  EXPECT_EQ(cfg.all_families_skipped_everywhere, 0);
  const auto [o, s] = files();
  EXPECT_EQ(o, "");
  EXPECT_EQ(s, "");
}

TEST_F(ComplexitySkip, ComplexityCriterionListsTheSkippedPedigrees) {
  cfg.pedigrees_skipped = 1;
  cfg.likelihood_algorithm = 2;
  list_type skipped;
  skipped.list.allocate(3);
  analysis_support::print_skipped_pedigrees(&skipped);
  EXPECT_EQ(skipped.count, 2);
  EXPECT_EQ(skipped.list(1), 2);
  EXPECT_EQ(skipped.list(2), 3);
  EXPECT_EQ(cfg.pedigrees_skipped, 0);
  EXPECT_EQ(cfg.all_families_skipped_everywhere, 0);
  const auto [o, s] = files();
  // The screening of each pedigree is the host's graph count; only this module's lines are checked.
  for (const char* line : {"\n *** WARNING *** THE FOLLOWING PEDIGREES WERE TOO COMPLEX FOR ANALYSIS:\n",
                           "\n PEDIGREE  PEDIGREE  COMPUTATIONAL\n  NUMBER     NAME     COMPLEXITY\n \n",
                           "\n     2   LONGNAME    0.60000E+08\n", "\n     3         F3    0.80000E+08\n",
                           "\n COMPLEXITY_THRESHOLD CURRENTLY = 0.50000E+08\n"})
    EXPECT_NE(o.find(line), std::string::npos) << line;
  EXPECT_EQ(o.find("     1       FAM1"), std::string::npos);
  EXPECT_EQ(s, "");  // a caller that takes the list gets no summary pointer
}

TEST_F(ComplexitySkip, AllSkippedWarnsInBothFiles) {
  cfg.pedigrees_skipped = 1;
  cfg.likelihood_algorithm = 4;
  for (int p = 1; p <= 3; ++p) sd.pedigree_summary(p).status = "SKIPPED";
  analysis_support::print_skipped_pedigrees();
  analysis_support::warn_if_no_information();
  const auto [o, s] = files();
  EXPECT_NE(o.find(" *** WARNING *** ALL PEDIGREES WERE SKIPPED IN THIS ANALYSIS."), std::string::npos);
  EXPECT_EQ(s,
            "\n *** WARNING ***  PLEASE LOOK NEAR THE BOTTOM OF\n THE OUTPUT FILE study.out\n"
            " FOR A LIST OF SKIPPED PEDIGREES AND THEIR COMPLEXITY LEVELS.\n"
            "\n *** WARNING ***  DUE TO THEIR COMPLEXITY, ALL PEDIGREES WERE SKIPPED \n"
            " IN THE ABOVE ANALYSES. THUS, ANY RESULTS REFLECT NO DATA.\n");
}
