#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "support/complexity_skip.h"
#include "../support/run_files.h"
#include "../support/study_builder.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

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
    // One founder a pedigree, for the screening by the graph counts.
    for (auto* range : {&sd.pedigree_start, &sd.pedigree_finish, &sd.pedigree_twin_finish}) {
      range->allocate(3);
      for (int p = 1; p <= 3; ++p) (*range)(p) = p;
    }
    for (auto* links : {&sd.father, &sd.mother, &sd.next_twin}) links->allocate(3);
    sd.person.allocate(3);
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
  EXPECT_EQ(sd.run_status.all_families_checked, 1);
  EXPECT_EQ(sd.run_status.all_families_skipped_everywhere, 0);
  const auto [o, s] = files();
  EXPECT_EQ(o, "");
  EXPECT_EQ(s, "");
}

TEST_F(ComplexitySkip, ComplexityCriterionListsTheSkippedPedigrees) {
  sd.run_status.pedigrees_skipped = 1;
  cfg.likelihood_algorithm = 2;
  list_type skipped;
  skipped.list.allocate(3);
  analysis_support::print_skipped_pedigrees(&skipped);
  EXPECT_EQ(skipped.count, 2);
  EXPECT_EQ(skipped.list(1), 2);
  EXPECT_EQ(skipped.list(2), 3);
  EXPECT_EQ(sd.run_status.pedigrees_skipped, 0);
  EXPECT_EQ(sd.run_status.all_families_skipped_everywhere, 0);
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
  sd.run_status.pedigrees_skipped = 1;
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

namespace {

// A father, a mother and `children` children: 2 x children - 2 adjusted meioses.
std::vector<testing_support::Person> nuclear_family(const std::string& name, int children) {
  std::vector<testing_support::Person> lines = {{name, "F", "0", "0", "M"}, {name, "M", "0", "0", "F"}};
  for (int k = 1; k <= children; ++k) lines.push_back({name, "K" + std::to_string(k), "F", "M", "M"});
  return lines;
}

}  // namespace

TEST(ComplexitySkipCounts, ListsThePedigreesThatTheGraphCountsAndComplexitiesExclude) {
  // SMALL has 2 adjusted meioses, WIDE 6, EDGE 4 and HUGE 32; complexities 10, 8E7, 6E7 and 10.
  struct Case {
    int32_t algorithm;
    int32_t maximum;
    double threshold;
    std::vector<std::string> rows;  // the listed pedigrees, as written
    bool reduced;                   // the warning about the reduced threshold
  };
  const Case table[] = {
      {1, 4, 5.0e7, {"     2       WIDE        6\n", "     4       HUGE       32\n"}, false},  // EDGE at the limit stays
      {1, 40, 5.0e7, {"     4       HUGE       32"}, false},  // meioses above 31 never fit
      {1, 4, 3.0e9, {"     2       WIDE        6", "     4       HUGE       32"}, false},
      {2, 4, 5.0e7, {"     2       WIDE    0.80000E+08", "     3       EDGE    0.60000E+08"}, false},
      {2, 4, 3.0e9, {}, true},
      {3, 4, 5.0e7, {"     2       WIDE        6       0.80000E+08"}, false},
      {3, 4, 3.0e9, {}, true},
      {4, 4, 5.0e7, {"     3       EDGE        4\n"}, false},
  };
  for (const Case& c : table) {
    SCOPED_TRACE("algorithm " + std::to_string(c.algorithm) + " threshold " + std::to_string(c.threshold));
    reset_constants();
    cfg.verbose = 0;
    testing_support::RunFiles run("complexity_counts");
    cfg.output_file = "study.out";
    std::vector<testing_support::Person> persons;
    for (const auto& [name, children] : {std::pair{"SMALL", 2}, {"WIDE", 4}, {"EDGE", 3}, {"HUGE", 17}})
      for (const auto& p : nuclear_family(name, children)) persons.push_back(p);
    testing_support::build_study({.persons = persons, .stage = testing_support::Stage::Ordered});
    const double complexity[] = {10.0, 8.0e7, 6.0e7, 10.0};
    for (int p = 1; p <= 4; ++p) sd.peeling_engine_count(p) = complexity[p - 1];
    sd.pedigree_summary(3).status = "SKIPPED";
    cfg.likelihood_algorithm = c.algorithm;
    cfg.maximum_adjusted_meioses = c.maximum;
    cfg.complexity_threshold = c.threshold;
    sd.run_status.pedigrees_skipped = 1;
    analysis_support::print_skipped_pedigrees();
    EXPECT_EQ(sd.run_status.pedigrees_skipped, 0);
    const std::string out = run.output();
    for (const std::string& row : c.rows) EXPECT_NE(out.find("\n" + row), std::string::npos) << row << "\n" << out;
    int rows = 0;
    for (const char* name : {"SMALL", "WIDE", "EDGE", "HUGE"}) rows += out.find(std::string(name) + " ") != std::string::npos;
    EXPECT_EQ(rows, static_cast<int>(c.rows.size())) << out;
    const std::string limit = (c.maximum < 10 ? "  " : " ") + std::to_string(c.maximum);  // I3
    EXPECT_EQ(out.find(" MAXIMUM_ADJUSTED_MEIOSES CURRENTLY =" + limit + "\n") != std::string::npos, c.algorithm != 2);
    EXPECT_EQ(out.find("THE COMPLEXITY THRESHOLD WAS REDUCED") != std::string::npos, c.reduced);
    EXPECT_NE(run.summary().find(" FOR A LIST OF SKIPPED PEDIGREES AND THEIR COMPLEXITY LEVELS."), std::string::npos);
  }
  reset_constants();
  reset_shared_data();
}
