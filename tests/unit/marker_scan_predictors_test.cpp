// Predictor set-up of the SNP association option: compaction of trait 1's list, the group
// records, the retained predictors, the packed positions and the response checks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "marker_scan_fixture.h"
#include "options/marker_scan/marker_scan_stages.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::marker_scan_option;
using marker_scan_fixture::Study;
using parlix::testing_support::RunFiles;

namespace {

struct MarkerScanPredictorsTest : marker_scan_fixture::FreshStateTest {};

// Six persons with AGE (variable 2) and a factor DIET (column 1) whose modal level is L1.
Study study(std::vector<marker_scan_fixture::Predictor> predictors) {
  Study s;
  s.sexes = "MFMFMF";
  s.y = {1.0, 0.0, 1.0, 0.0, 0.0, 1.0};
  s.variables = {{"AGE", "STANDARDIZE", {0.1, -0.2, 0.3, 0.0, 1.0, -1.2}}};
  s.factors = {{"DIET", "L1", {"L1", "L2", "L3", "L1", "L2", "L1"}}};
  s.predictors = std::move(predictors);
  s.snp_codes = {"012012"};
  return s;
}

std::string group_text() {
  std::string text;
  for (int32_t g = 1; g <= cfg.non_snp_groups; ++g) {
    const predictor_group_type& group = sd.non_snp_group(g);
    text += group.name.str() + ":" + std::to_string(group.size) + ":";
    for (int32_t k = group.first_member; k != 0; k = sd.non_snp_predictor(k).next_in_group)
      text += std::to_string(k);
    text += " ";
  }
  return text;
}

std::string predictor_text() {
  std::string text;
  for (int64_t k = 1; k <= sd.non_snp_predictor.size(); ++k) text += sd.non_snp_predictor(k).name.str() + "|";
  return text;
}

}  // namespace

TEST_F(MarkerScanPredictorsTest, Compaction) {
  const std::string inconsistent = " *** ERROR *** THE NUMBER OF NON-SNP GROUPS IS INCONSISTENT!?!\n PARLIX TERMINATED!\n";
  struct Case {
    const char* what;
    std::vector<marker_scan_fixture::Predictor> list;
    std::string predictors;  // names of the compacted list
    std::string groups;      // name:size:chain of each group
    bool error;
  };
  const Case cases[] = {
      {"female, grand, age", {{"FEMALE", 0}, {"GRAND", 0}, {"", 2}}, "Grand Mean|Sex|AGE|",
       "Grand Mean:1:1 Sex:1:2 AGE:1:3 ", false},
      {"grand twice", {{"GRAND", 0}, {"GRAND", 0}}, "Grand Mean|", "Grand Mean:1:1 ", false},
      {"male dropped", {{"GRAND", 0}, {"MALE", 0}}, "Grand Mean|", "Grand Mean:1:1 ", false},
      {"factor levels", {{"GRAND", 0}, {"L1", 1}, {"L2", 1}, {"L3", 1}}, "Grand Mean|DIET_L2|DIET_L3|",
       "Grand Mean:1:1 DIET:2:32 ", false},
      {"levels apart", {{"GRAND", 0}, {"L1", 1}, {"L2", 1}, {"", 2}, {"L3", 1}}, "", "", true},
      {"modal level missing", {{"GRAND", 0}, {"L2", 1}, {"L3", 1}}, "", "", true},
  };
  for (const Case& c : cases) {
    SetUp();
    RunFiles files("marker_scan_compaction");
    build(study(c.list));
    MarkerScanRun run;
    run.linear_model = 1;
    set_up_predictors(run);
    if (c.error) {
      EXPECT_EQ(sd.run_status.stop_program, 1) << c.what;
      EXPECT_EQ(files.output(), "\n" + inconsistent) << c.what;
      continue;
    }
    EXPECT_EQ(sd.run_status.stop_program, 0) << c.what;
    EXPECT_EQ(predictor_text(), c.predictors) << c.what;
    EXPECT_EQ(group_text(), c.groups) << c.what;
    const quantitative_trait_type& t = sd.quantitative_trait(1);
    EXPECT_EQ(t.predictors, run.non_snp_predictor_count) << c.what;
    EXPECT_EQ(t.predictor_name(1).str(), "GRAND") << c.what;
    EXPECT_EQ(run.candidate_predictor_count, run.non_snp_predictor_count + 1) << c.what;
    EXPECT_EQ(cfg.parameters, run.candidate_predictor_count) << c.what;
    EXPECT_EQ(cfg.retained_non_snp_predictors, 1) << c.what;
    EXPECT_EQ(sd.non_snp_predictor(1).weight, 0.0) << c.what;
  }
}

TEST_F(MarkerScanPredictorsTest, FemaleBecomesSexInTheTraitRecord) {
  RunFiles files("marker_scan_sex");
  build(study({{"FEMALE", 0}, {"GRAND", 0}, {"", 2}}));
  MarkerScanRun run;
  run.linear_model = 1;
  set_up_predictors(run);
  const quantitative_trait_type& t = sd.quantitative_trait(1);
  EXPECT_EQ(t.predictor_name(2).str(), "SEX");
  EXPECT_EQ(t.predictor_label(2).str(), "SEX");
  EXPECT_EQ(t.predictor_label(1).str(), "GRAND");
  EXPECT_EQ(t.source(3), 2);
}

// Retained names: a group named twice adds its members once; an unknown name is listed.
TEST_F(MarkerScanPredictorsTest, RetainedPredictors) {
  RunFiles files("marker_scan_retained");
  build(study({{"GRAND", 0}, {"", 2}, {"L1", 1}, {"L2", 1}, {"L3", 1}}));
  cfg.retained_predictor_values = 3;
  sd.retained_predictor_value.allocate(3);
  sd.retained_predictor_value(1).name = "DIET";
  sd.retained_predictor_value(2).name = "BOGUS";
  sd.retained_predictor_value(3).name = "DIET";
  cfg.retained_snp_predictors = 2;
  MarkerScanRun run;
  run.linear_model = 1;
  set_up_predictors(run);
  EXPECT_EQ(cfg.retained_non_snp_predictors, 3);
  EXPECT_EQ(cfg.retained_non_snp_predictor(2), 4);  // the chain runs L3, L2
  EXPECT_EQ(cfg.retained_non_snp_predictor(3), 3);
  EXPECT_EQ(cfg.largest_retained_group_size, 2);
  EXPECT_EQ(run.retained_predictor_count, 5);
  EXPECT_EQ(sd.retained_predictor_value(1).first_member, 4);
  EXPECT_EQ(sd.retained_predictor_value(3).first_member, 4);
  EXPECT_EQ(sd.retained_predictor_value(2).first_member, 0);
  EXPECT_EQ(sd.non_snp_group(3).weight, 0.0);
  EXPECT_EQ(sd.non_snp_predictor(3).weight, 0.0);
  EXPECT_EQ(sd.non_snp_predictor(2).retained, 0);
  EXPECT_EQ(files.output(), "\n *** WARNING *** THE FOLLOWING PREDICTORS WERE SPECIFIED TO ALWAYS\n"
                            " BE RETAINED IN THE LASSO MODEL, HOWEVER THEY WERE IGNORED\n"
                            " SINCE THEY COULD NOT BE FOUND AMONG THE PREDICTORS IN THE INPUT DATA.\n"
                            " BOGUS           \n\n");
}

TEST_F(MarkerScanPredictorsTest, UnstandardizedVariableWarnsOnce) {
  RunFiles files("marker_scan_several");
  Study s = study({{"GRAND", 0}, {"", 2}, {"", 3}});
  s.variables[0].transform = "SEVERAL";
  s.variables.push_back({"BMI", "NONE", {1, 2, 3, 4, 5, 6}});
  build(s);
  cfg.verbose = 1;
  MarkerScanRun run;
  run.linear_model = 1;
  ::testing::internal::CaptureStdout();
  set_up_predictors(run);
  const std::string screen = ::testing::internal::GetCapturedStdout();
  const std::string warning = "\n *** WARNING *** AT LEAST ONE OF THE QUANTITATIVE VARIABLE PREDICTORS\n"
                              " MAY HAVE NOT BEEN STANDARDIZED. ALL QUANTITATIVE PREDICTORS\n"
                              " SHOULD BE STANDARDIZED IN A SNP ASSOCIATION ANALYSIS.\n";
  EXPECT_EQ(screen, warning + " \n");
  EXPECT_EQ(files.output(), warning);
  EXPECT_EQ(files.summary(), warning);
}

TEST_F(MarkerScanPredictorsTest, Response) {
  struct Case {
    std::vector<double> y;
    int32_t model;
    bool error;
  };
  // A trait without variation stops the run: one person, every value the same.
  const Case cases[] = {
      {{1.0, 2.0}, 1, false},
      {{1.0}, 1, true},
      {{0.1, 0.1, 0.1}, 1, true},
      {{1.0, 0.0, 0.0, 1.0}, 2, false},
      {{1.0, 0.0, 0.0, 1.0, 0.0}, 2, false},
      {{1.0, 1.0, 1.0}, 2, true},
      {{0.0, 0.0}, 2, true},
  };
  for (const Case& c : cases) {
    SetUp();
    RunFiles files("marker_scan_response");
    Study s;
    s.sexes = std::string(c.y.size(), 'F');
    s.y = c.y;
    build(s);
    MarkerScanRun run;
    run.linear_model = c.model == 1 ? 1 : 0;
    set_up_predictors(run);
    EXPECT_EQ(sd.run_status.stop_program, c.error ? 1 : 0) << c.y.size();
    if (c.error) {
      EXPECT_EQ(files.output(), c.model == 1 ? "\n *** ERROR *** EVERYONE HAS THE SAME VALUE OF TRAIT TRAIT\n"
                                               " SO NO PREDICTOR CAN BE TESTED.\n PARLIX TERMINATED!\n"
                                             : "\n *** ERROR *** EVERYONE IS A CASE OR EVERYONE IS A CONTROL FOR TRAIT TRAIT\n"
                                               " PARLIX TERMINATED!\n");
      continue;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < c.y.size(); ++i) {
      EXPECT_EQ(run.y(static_cast<int64_t>(i + 1)), c.y[i]);
      sum += c.y[i];
    }
    const double mean = sum / static_cast<double>(c.y.size());
    EXPECT_DOUBLE_EQ(run.trait_mean, mean);
    if (c.model == 2) {
      EXPECT_DOUBLE_EQ(run.trait_log_odds, std::log(mean / (1.0 - mean)));
    }
  }
}
