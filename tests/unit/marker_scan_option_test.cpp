// Entry of the SNP association option: the analyses decided from the keywords, the keyword and
// trait checks, the dominance banner, the warnings and the exit without any analysis.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "../support/entry_run.h"
#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "marker_scan_fixture.h"
#include "options/marker_scan/marker_scan_option.h"
#include "options/marker_scan/marker_scan_plan.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using parlix::marker_scan_option::AnalysisPlan;
using parlix::marker_scan_option::decide_analyses;
using parlix::marker_scan_option::snp_association_testing;
using parlix::testing_support::RunFiles;

namespace {

// Configuration and shared data are global, so both are reset before and after a test. GoogleTest
// calls SetUp once per test, so tests that loop over cases call it again for each case.
struct MarkerScanOptionTest : ::testing::Test {
  void SetUp() override {
    // The resets come first because the fields set below belong to the configuration record, and a
    // later reset would undo them.
    reset_constants();
    reset_shared_data();
    cfg.verbose = 0;
    cfg.option = 24;
    // KeywordFaults expects this name in its error message.
    cfg.control_file = "study.ctl";
  }
  // Resetting here as well keeps the settings of the last case from reaching other tests in the
  // same process.
  void TearDown() override {
    reset_constants();
    reset_shared_data();
  }
};

// Five persons, a quantitative trait with the grand mean and two SNPs.
marker_scan_fixture::Study small_study() {
  // Each SNP string holds one genotype code per person, so its length must equal that of sexes and
  // y, here 5. Tests that need another trait or predictor list change the returned copy before
  // they build it.
  marker_scan_fixture::Study s;
  s.sexes = "MFMFM";
  s.y = {1.0, 2.5, 0.5, 3.0, 2.0};
  s.snp_codes = {"01210", "22101"};
  return s;
}

}  // namespace

// The analyses decided from the interaction keywords and the analysis flags.
TEST(MarkerScanPlan, DecideAnalyses) {
  using Fault = AnalysisPlan::Fault;
  // The settings of a case: the defaults but for those named.
  struct Settings {
    // The cases use designated initializers, which C++ accepts only in declaration order, so a new
    // field has to be placed with the existing cases in mind. A field that a case leaves out takes
    // the value given here, for example marginal 1 and levels 2.
    const char* interaction = "NOT_SET";
    int32_t levels = 2, marginal = 1, lasso = 0, interaction_on = 0, base_predictors = 0, base_set_size = 0;
    const char* base_set_type = "MARGINAL";
  };
  // The fields after fault are the expected plan, not inputs. In rows that expect a fault they are
  // fillers, because the loop stops before comparing them.
  struct Case {
    const char* what;
    Settings in;
    Fault fault;
    const char* interaction;
    int32_t levels, marginal, lasso, interaction_on;
  };
  // Requests can switch on analyses they depend on. LASSO at level 2 with marginal 0 gives levels
  // 2 and all three flags 1, while at level 1 it gives levels 0 and all flags 0. BASEBASE given
  // level 5 comes back with 2, whereas LASSO keeps its 4.
  const Case cases[] = {
      {"defaults", {}, Fault::none, "NONE", 0, 1, 0, 0},
      {"NO without analyses", {.interaction = "NO", .marginal = 0}, Fault::none, "NONE", 0, 0, 0, 0},
      {"N switches a given interaction flag off", {.interaction = "N", .levels = 3, .interaction_on = 1},
       Fault::none, "NONE", 0, 1, 0, 0},
      {"F", {.interaction = "F"}, Fault::none, "NONE", 0, 1, 0, 0},
      {"NONE", {.interaction = "NONE"}, Fault::none, "NONE", 0, 1, 0, 0},
      {"FALSE keeps the lasso flag, which brings the marginal tests",
       {.interaction = "FALSE", .marginal = 0, .lasso = 1}, Fault::none, "NONE", 0, 1, 1, 0},
      {"LASSO at level 1", {.interaction = "LASSO", .levels = 1, .marginal = 0}, Fault::none, "LASSO", 0, 0, 0, 0},
      {"LASSO at level 2", {.interaction = "LASSO", .marginal = 0}, Fault::none, "LASSO", 2, 1, 1, 1},
      {"LASSO keeps a higher level", {.interaction = "LASSO", .levels = 4}, Fault::none, "LASSO", 4, 1, 1, 1},
      {"BASEBASE with user base predictors ignores the base set type",
       {.interaction = "BASEBASE", .levels = 5, .marginal = 0, .base_predictors = 3, .base_set_size = 5,
        .base_set_type = "TOP"},
       Fault::none, "BASEBASE", 2, 0, 0, 1},
      {"BASE-ALL from the lasso base set",
       {.interaction = "BASE-ALL", .marginal = 0, .base_set_size = 5, .base_set_type = "LASSO"}, Fault::none,
       "BASE-ALL", 2, 1, 1, 1},
      {"BASEBASE from the marginal base set", {.interaction = "BASEBASE", .marginal = 0, .base_set_size = 5},
       Fault::none, "BASEBASE", 2, 1, 0, 1},
      {"BASE-ALL without a base set", {.interaction = "BASE-ALL"}, Fault::none, "BASE-ALL", 0, 1, 0, 0},
      {"BASE-ALL at level 1", {.interaction = "BASE-ALL", .levels = 1, .base_predictors = 2}, Fault::none,
       "BASE-ALL", 0, 1, 0, 0},
      {"BASE-ALL with an unknown base set type",
       {.interaction = "BASE-ALL", .base_set_size = 5, .base_set_type = "TOP"}, Fault::unknown_base_set_type, "",
       0, 0, 0, 0},
      {"unknown interaction type", {.interaction = "PAIRS"}, Fault::unknown_interaction_kind, "", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A new record for each case keeps settings from carrying over. The decision takes the record
    // as an argument, so this test needs neither the global configuration nor the fixture.
    Constants constants;
    constants.interaction_analysis = c.in.interaction;
    constants.interaction_levels = c.in.levels;
    constants.do_marginal_analysis = c.in.marginal;
    constants.do_lasso_analysis = c.in.lasso;
    constants.do_interaction_analysis = c.in.interaction_on;
    constants.base_predictors = c.in.base_predictors;
    constants.base_set_size = c.in.base_set_size;
    constants.base_set_type = c.in.base_set_type;
    const AnalysisPlan plan = decide_analyses(constants);
    EXPECT_EQ(plan.fault, c.fault) << c.what;
    // A faulty request has no meaningful plan, so only the fault itself is checked.
    if (c.fault != Fault::none) continue;
    EXPECT_EQ(plan.interaction_analysis.str(), c.interaction) << c.what;
    EXPECT_EQ(plan.interaction_levels, c.levels) << c.what;
    EXPECT_EQ(plan.do_marginal_analysis, c.marginal) << c.what;
    EXPECT_EQ(plan.do_lasso_analysis, c.lasso) << c.what;
    EXPECT_EQ(plan.do_interaction_analysis, c.interaction_on) << c.what;
    // The interaction name does not count here: LASSO at level 1 without marginal tests keeps its
    // name, yet its three flags are 0 and any() must be false.
    EXPECT_EQ(plan.any(), c.marginal == 1 || c.lasso == 1 || c.interaction_on == 1) << c.what;
  }
}

// The entry writes the decided analyses into the configuration before it checks the trait (here
// missing, so the entry stops there).
TEST_F(MarkerScanOptionTest, DecisionsWrittenIntoTheConfiguration) {
  RunFiles files("marker_scan_plan");
  cfg.interaction_analysis = "BASE-ALL";
  cfg.base_set_size = 5;
  cfg.base_set_type = "LASSO";
  // Levels start at 3 and the marginal flag at 0, unlike the expected 2 and 1, so the test fails
  // if the entry decides correctly but does not write the result back. The lasso base set is what
  // brings in the lasso and, with it, the marginal tests.
  cfg.interaction_levels = 3;
  cfg.do_marginal_analysis = 0;
  testing_support::run_entry(snp_association_testing);
  EXPECT_EQ(cfg.interaction_analysis.str(), "BASE-ALL");
  EXPECT_EQ(cfg.interaction_levels, 2);
  EXPECT_EQ(cfg.do_marginal_analysis, 1);
  EXPECT_EQ(cfg.do_lasso_analysis, 1);
  EXPECT_EQ(cfg.do_interaction_analysis, 1);
  EXPECT_EQ(sd.run_status.stop_program, 1);
  EXPECT_EQ(files.output(), "\n *** ERROR *** FOR THE SNP ASSOCIATION ANALYSIS OPTION,\n"
                            " THERE MUST BE EXACTLY ONE QUANTITATIVE TRAIT DEFINED.\n PARLIX TERMINATED!\n");
}

// The two keyword faults quote the control file and stop the option before the trait is examined.
TEST_F(MarkerScanOptionTest, KeywordFaults) {
  struct Case {
    // The change is stored as a function and not applied while the table is built, because the
    // SetUp call in the loop would wipe it out.
    std::function<void()> set;
    const char* lines;
  };
  const Case cases[] = {
      {[] { cfg.interaction_analysis = "BASE-ALL"; cfg.base_set_size = 5; cfg.base_set_type = "TOP"; },
       " THE BASE_SET ARGUMENT: TOP\n WAS NOT MARGINAL OR LASSO, WHICH ARE THE ONLY ALLOWED VALUES.\n"},
      {[] { cfg.interaction_analysis = "PAIRS"; },
       " THE TYPE OF INTERACTION ANALYSIS REQUESTED COULD NOT BE DETERMINED\n"
       " FROM THE KEYWORDS PAIRWISE_ANALYSIS OR LASSO_INTERACTION.\n"},
  };
  for (const Case& c : cases) {
    // Without this reset the second case would start with the base set keywords of the first and
    // with its stop flag still at 1.
    SetUp();
    RunFiles files("marker_scan_keywords");
    c.set();
    testing_support::run_entry(snp_association_testing);
    EXPECT_EQ(sd.run_status.stop_program, 1);
    // The two flags are separate outcomes: a fault sets the stop flag and leaves this one at 0,
    // while a run that merely has nothing to analyse ends with this one at 1.
    EXPECT_EQ(sd.run_status.finished_program, 0);
    // The whole output is compared. No study is built, so a trait error would also appear here if
    // the entry went on past the keyword fault.
    EXPECT_EQ(files.output(), std::string("\n *** ERROR *** IN THE CONTROL FILE study.ctl\n") + c.lines);
  }
}

// The values 0 and 3 lie just outside the valid models 1 and 2. Neither a valid keyword nor a
// trait is supplied, so the single expected message also shows that the model is checked before
// both.
TEST_F(MarkerScanOptionTest, InvalidModelNamesTheNumber) {
  for (const int32_t model : {0, 3}) {
    SetUp();
    RunFiles files("marker_scan_model");
    cfg.model = model;
    cfg.interaction_analysis = "PAIRS";  // not examined: the model check comes first
    testing_support::run_entry(snp_association_testing);
    EXPECT_EQ(sd.run_status.stop_program, 1);
    EXPECT_EQ(files.output(), "\n *** ERROR *** FOR THE SNP ASSOCIATION ANALYSIS OPTION\n"
                              " MODEL 1 INDICATES ORDINARY REGESSION, AND\n"
                              " MODEL 2 INDICATES LOGISTIC REGESSION.\n"
                              " THE MODEL NUMBER HAS BEEN SET TO THE INVALID NUMBER: " +
                                  std::to_string(model) + "\n PARLIX TERMINATED!\n");
  }
}

// The banner depends on the decided analyses as well as on the dominance keyword: model 3 is
// announced as codominant when only pairwise tests among the user's base predictors remain, and so
// is the out-of-range value 7.
TEST_F(MarkerScanOptionTest, DominanceBanner) {
  const std::string codominant = "                          ALL SNPS CODOMINANT";
  struct Case {
    int32_t dominance;
    bool user_base_pairwise_only;
    std::string banner;
  };
  const Case cases[] = {
      {0, false, codominant},
      {1, false, "                   FIRST ALLELE DOMINANT IN ALL SNPS"},
      {2, false, "                  FIRST ALLELE RECESSIVE IN ALL SNPS"},
      {3, false, "              MAXIMIZING OVER THREE SNP DOMINANCE MODELS"},
      {3, true, codominant},
      {7, false, codominant},
  };
  for (const Case& c : cases) {
    SetUp();
    RunFiles files("marker_scan_banner");
    // The study has to be built again in each round, since SetUp has just reset the shared data.
    marker_scan_fixture::build(small_study());
    cfg.snp_dominance_model = c.dominance;
    if (c.user_base_pairwise_only) {
      cfg.interaction_analysis = "BASEBASE";
      cfg.base_predictors = 2;
      // The array needs its size before the names are assigned. Its elements count from 1, and the
      // size matches base_predictors.
      cfg.base_predictor.allocate(2);
      cfg.base_predictor(1) = "SNP1";
      cfg.base_predictor(2) = "SNP2";
      // With the marginal tests left on, the run would no longer be pairwise only, which is the
      // condition this case is about.
      cfg.do_marginal_analysis = 0;
    } else {
      cfg.do_marginal_analysis = 0;  // no analysis: the option ends after the predictors
    }
    testing_support::run_entry(snp_association_testing);
    // The 2 extra characters are the line breaks around the banner. The closing one makes a longer
    // line with the same beginning fail, and whatever the run writes after the banner is ignored.
    EXPECT_EQ(files.summary().substr(0, c.banner.size() + 2), "\n" + c.banner + "\n") << c.dominance;
  }
}

// No analysis asked for: the warning, the predictors still built, the plot file deleted.
TEST_F(MarkerScanOptionTest, NoAnalysisEndsAfterThePredictors) {
  RunFiles files("marker_scan_none");
  marker_scan_fixture::build(small_study());
  cfg.do_marginal_analysis = 0;
  // The process number keeps test processes running at the same time from sharing, and deleting,
  // one file.
  const std::string plot = ::testing::TempDir() + "marker_scan_none_" + std::to_string(::getpid()) + ".csv";
  cfg.plot_file = plot;
  // The test opens the plot unit itself, so that the checks below can show the entry both closing
  // the unit and removing the file.
  io::open(plot_unit, plot, io::Status::Replace);
  testing_support::run_entry(snp_association_testing);
  EXPECT_EQ(sd.run_status.finished_program, 1);
  EXPECT_EQ(sd.run_status.stop_program, 0);
  EXPECT_FALSE(io::is_open(plot_unit));
  // Opening for reading fails once the file is gone, so a null result stands for the deletion.
  EXPECT_EQ(std::fopen(plot.c_str(), "r"), nullptr);
  EXPECT_EQ(files.output(), "\n *** WARNING *** THE SNP ASSOCIATION OPTION WAS REQUESTED\n"
                            " BUT NONE OF THE ANALYSIS PROCEDURES, MARGINAL, LASSO, PAIR-WISE, OR\n"
                            " LASSO-BASED INTERACTION, WERE SELECTED. NO ANALYSIS WILL BE PERFORMED.\n");
  // The grand mean and the two SNPs make 3, which shows that the predictors were set up before the
  // run ended.
  EXPECT_EQ(cfg.parameters, 3);
  EXPECT_EQ(sd.non_snp_predictor(1).name.str(), "Grand Mean");
}

// The predictor errors still stop a run that asks for no analysis.
TEST_F(MarkerScanOptionTest, NoAnalysisStillChecksThePredictors) {
  RunFiles files("marker_scan_none_error");
  marker_scan_fixture::Study s = small_study();
  // This list replaces the default one and leaves out the grand mean, which is the error the test
  // needs.
  s.predictors = {{"MALE", 0}};
  marker_scan_fixture::build(s);
  cfg.do_marginal_analysis = 0;
  testing_support::run_entry(snp_association_testing);
  EXPECT_EQ(sd.run_status.stop_program, 1);
  EXPECT_EQ(sd.run_status.finished_program, 0);
  // Only this message is searched for, so other text in the output, such as the warning about
  // missing analyses, does not matter.
  EXPECT_NE(files.output().find(" *** ERROR *** NO GRAND MEAN PARAMETER SPECIFIED FOR TRAIT TRAIT\n"),
            std::string::npos);
}

// A logistic run of a transformed trait warns on the screen (one more blank line), in the output
// and summary files, and goes on; the genotypes are made unphased first.
TEST_F(MarkerScanOptionTest, StandardizedCaseControlTrait) {
  RunFiles files("marker_scan_standardized");
  marker_scan_fixture::Study s = small_study();
  // Logistic regression needs a trait of cases and controls, so the quantitative values give way
  // to 1 and 0.
  s.y = {1.0, 0.0, 0.0, 1.0, 0.0};
  s.trait_transform = "SEVERAL";
  marker_scan_fixture::build(s);
  cfg.model = 2;
  // SetUp turns screen output off, and the warning is looked for on the screen below.
  cfg.verbose = 1;
  // Both phase flags start opposite to an unphased run, so the check for 1 below can pass only if
  // the entry changes the setting.
  cfg.all_unphased = 0;
  cfg.all_phased = 1;
  cfg.do_marginal_analysis = 0;
  ::testing::internal::CaptureStdout();
  testing_support::run_entry(snp_association_testing);
  const std::string screen = ::testing::internal::GetCapturedStdout();
  const std::string warning = "\n *** WARNING *** THE QUANTITATIVE TRAIT MAY HAVE BEEN STANDARDIZED.\n"
                              " THE QUANTITATIVE TRAIT SHOULD NOT BE STANDARDIZED FOR\n"
                              " A LOGISTIC REGRESSION SNP ASSOCIATION ANALYSIS.\n";
  // The additional screen line is not empty but holds one space, hence the space before the line
  // break.
  EXPECT_NE(screen.find(warning + " \n"), std::string::npos) << screen;
  EXPECT_NE(files.output().find(warning), std::string::npos);
  // Position 0 means the warning opens the summary file, ahead of the dominance banner. In the
  // output file it may stand anywhere, as the warning about missing analyses is written there too.
  EXPECT_EQ(files.summary().find(warning), 0u);
  EXPECT_EQ(cfg.all_unphased, 1);
  EXPECT_EQ(sd.run_status.finished_program, 1);
}
