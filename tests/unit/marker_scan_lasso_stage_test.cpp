// The lasso selection stage of the SNP association option around a scripted search.
//
// This program links its own find_tuning_constant in place of the build's: it records the target
// it was asked for and returns the outcome a test scripts (selected, best, error, tuning
// constants and the predictors with a non-zero estimate), or the search's own out-of-memory
// failure. So the stage's target rules, its checks of the returned model, the refit boundary,
// the gate and the report layout are tested on models of any size without running a search.
//
// The layout golden tests/data/option24/lasso_report_layout.sum is the summary file of the test
// ReportLayout.GoldenSummary; after a deliberate change of the table, regenerate it with
//     PARLIX_UPDATE_GOLDEN=1 build/debug/tests/marker_scan_lasso_stage_test --gtest_filter='ReportLayout.*'
// and review the difference before checking it in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/messages.h"
#include "marker_scan_lasso_fixture.h"
#include "options/marker_scan/marker_scan_lasso_report.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "support/report_cells.h"
#include "support/tuning_constant.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::marker_scan_option;
using marker_scan_lasso_fixture::lines_of;
using parlix::analysis_support::blank_cell;

namespace script {
int32_t target = 0;  // the k the stage asked for
int32_t selected = 0;
int32_t best = analysis_support::no_overshoot;
int32_t error = 0;
double lambda_l1 = 0.5;
double lambda_group = 0.0;
bool out_of_memory = false;
std::vector<int32_t> nonzero;  // predictor numbers given a non-zero estimate
}  // namespace script

namespace parlix::analysis_support {
void find_tuning_constant(rng_draws::WichmannHill&, int32_t k, int32_t, double, const FArray<int32_t, 1>&,
                          const FArray<bool, 1>&, const FArray<bool, 1>&, const FArray<double, 2>& x,
                          const FArray<double, 1>&, int32_t& selected, int32_t& best, int32_t& error,
                          double& lambda_group, double& lambda_l1, FArray<double, 1>& estimate) {
  script::target = k;
  EXPECT_EQ(x.size(2), 0) << "the stage passes an empty design";
  error = 0;
  if (script::out_of_memory) {
    msg::write(msg::Route::Standard, {" *** ERROR *** OUT OF MEMORY DURING LASSO ARRAY ALLOCATION.", msg::terminated});
    sd.run_status.stop_program = 1;
    error = 1;
    return;
  }
  for (int64_t j = 1; j <= estimate.size(); ++j) estimate(j) = 0.0;
  estimate(1) = 0.7;
  for (int32_t p : script::nonzero) estimate(p) = 0.01 * p;
  selected = script::selected;
  best = script::best;
  error = script::error;
  lambda_l1 = script::lambda_l1;
  lambda_group = script::lambda_group;
}
}  // namespace parlix::analysis_support

namespace {

// Genotype codes 0..2 from a fixed generator: `snps` columns over n persons.
std::vector<std::string> random_codes(int32_t n, int32_t snps, unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::vector<std::string> codes(static_cast<std::size_t>(snps), std::string(static_cast<std::size_t>(n), '1'));
  for (auto& c : codes)
    for (auto& g : c) g = static_cast<char>('0' + gen() % 3);
  return codes;
}

std::vector<double> responses(int32_t n) {
  std::vector<double> y;
  for (int32_t i = 1; i <= n; ++i) y.push_back(0.1 * i + (i % 3 == 0 ? 1.0 : 0.0));
  return y;
}

// Non-zero estimates for predictors first..last.
std::vector<int32_t> range(int32_t first, int32_t last) {
  std::vector<int32_t> v;
  for (int32_t p = first; p <= last; ++p) v.push_back(p);
  return v;
}

struct LassoStage : marker_scan_lasso_fixture::LassoRunTest {
  void SetUp() override {
    start("lasso_stage");
    script::target = 0;
    script::selected = 0;
    script::best = analysis_support::no_overshoot;
    script::error = 0;
    script::lambda_l1 = 0.5;
    script::lambda_group = 0.0;
    script::out_of_memory = false;
    script::nonzero.clear();
  }
  void study(int32_t n, int32_t snps, int32_t model = 1) {
    marker_scan_lasso_fixture::set_up(run, {random_codes(n, snps), responses(n), model});
  }
  // A scripted successful search selecting the predictors given (the grand mean added).
  void select(const std::vector<int32_t>& predictors) {
    script::nonzero = predictors;
    script::selected = static_cast<int32_t>(predictors.size()) + 1;
  }
  void request_lasso_interaction() {
    cfg.do_interaction_analysis = 1;
    cfg.interaction_analysis = "LASSO";
  }
};

TEST_F(LassoStage, TargetCountsTheGrandMeanAndRespectsCandidatesAndRetained) {
  struct Case {
    int32_t desired, snps, retained, target;
  };
  const Case cases[] = {
      {5, 1000, 0, 6},   // desired + 1
      {20, 10, 0, 11},   // no more than the candidates
      {2, 10, 4, 5},     // at least the retained predictors, the grand mean among them
      {0, 10, 0, 1},     // the grand mean alone
  };
  for (const Case& c : cases) {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    SetUp();
    study(12, c.snps);
    for (int32_t s = 1; s <= c.retained; ++s) marker_scan_lasso_fixture::retain_snp(run, s);
    cfg.desired_predictors(2) = c.desired;
    select(range(2, c.retained + 1));
    run_lasso_selection(stream, run, cfg.desired_predictors(2));
    EXPECT_EQ(script::target, c.target) << c.desired << " " << c.snps << " " << c.retained;
    EXPECT_EQ(sd.run_status.cite_lasso_papers, 1);
    EXPECT_EQ(sd.run_status.stop_program, 0);
    EXPECT_EQ(sd.run_status.finished_program, 1);
    TearDown();
  }
}

TEST_F(LassoStage, FatalErrorsStopWithoutReport) {
  struct Case {
    const char* what;
    bool out_of_memory;
    int32_t selected;
    std::vector<int32_t> nonzero;
    std::string lines;
  };
  const std::string failed =
      "\n *** ERROR *** LASSO ANALYSIS FAILED FOR TRAIT TRAIT\n PERHAPS DUE TO TOO FEW SUBJECTS TO CONVERGE TO \n"
      " THE DESIRED NUMBER OF PREDICTORS.\n PARLIX TERMINATED!\n";
  const Case cases[] = {
      {"nothing selected", false, 0, {}, failed},
      {"search out of memory",
       true,
       0,
       {},
       "\n *** ERROR *** OUT OF MEMORY DURING LASSO ARRAY ALLOCATION.\n PARLIX TERMINATED!\n" + failed},
      {"more than selected", false, 3, {2, 5, 7},
       "\n *** ERROR *** LASSO ANALYSIS FOUND MORE PREDICTORS THAN\n ALLOWED FOR TRAIT TRAIT\n PARLIX TERMINATED!\n"},
      {"fewer than selected", false, 4, {3, 4},
       "\n *** ERROR *** LASSO ANALYSIS FOUND LESS PREDICTORS THAN\n ALLOWED FOR TRAIT TRAIT\n PARLIX TERMINATED!\n"},
  };
  for (const Case& c : cases) {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    SetUp();
    study(10, 8);
    script::out_of_memory = c.out_of_memory;
    script::selected = c.selected;
    script::nonzero = c.nonzero;
    run_lasso_selection(stream, run, cfg.desired_predictors(2));
    EXPECT_EQ(files->output(), c.lines) << c.what;
    EXPECT_EQ(files->summary(), "") << c.what;
    EXPECT_EQ(sd.run_status.stop_program, 1) << c.what;
    EXPECT_EQ(sd.run_status.finished_program, 0) << c.what;
    TearDown();
  }
}

TEST_F(LassoStage, FallbackWarningWithAndWithoutALargerModel) {
  const std::string head =
      "\n *** WARNING *** LASSO ANALYSIS FOR TRAIT TRAIT\n"
      " COULD NOT FIND A CONSISTENT MODEL WITH THE DESIRED NUMBER OF PREDICTORS: 4\n"
      " INSTEAD WE REPORT THE LARGEST MODEL WITH FEWER PREDICTORS.\n THIS MODEL HAS 3 PREDICTORS.\n";
  struct Case {
    int32_t best;
    std::string output, screen;
  };
  const Case cases[] = {
      {9, head + " THE NEXT LARGER MODEL FOUND HAD 9 PREDICTORS.\n",
       head + " THE NEXT LARGER MODEL FOUND HAD 9 PREDICTORS.\n \n"},
      {analysis_support::no_overshoot, head, head + "\n"},
  };
  for (const Case& c : cases) {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    SetUp();
    study(10, 8);
    cfg.desired_predictors(2) = 4;
    cfg.verbose = 1;
    script::error = 1;
    script::best = c.best;
    select({4, 9});
    ::testing::internal::CaptureStdout();
    run_lasso_selection(stream, run, cfg.desired_predictors(2));
    const std::string screen = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(files->output(), c.output);
    // The screen copy, then the completion line of the stage.
    EXPECT_EQ(screen, c.screen + "\n LASSO ANALYSIS COMPLETE.\n");
    EXPECT_EQ(sd.run_status.stop_program, 0);
    EXPECT_FALSE(run.active_lasso.allocated()) << "arrays released";
    EXPECT_EQ(sd.run_status.finished_program, 1);
    TearDown();
  }
}

// 256 predictors (grand mean included) are refitted, 257 are not; a lasso interaction analysis
// takes 3 to 256 of them.
TEST_F(LassoStage, RefitBoundaryAndInteractionGate) {
  const std::string large =
      "\n *** WARNING *** THE LASSO ANALYSIS COMPLETED SUCCESSFULLY, HOWEVER\n"
      " DUE TO THE LARGE NUMBER OF PREDICTORS SELECTED FOR THE MODEL,\n"
      " THE REGRESSION ESTIMATES AND LEAVE-ONE-OUT INDICES WERE NOT COMPUTED.\n";
  const std::string also = " ALSO, THE LASSO-BASED INTERACTION ANALYSIS WILL NOT BE PERFORMED.\n";
  // 20 persons cannot carry 256 predictors: the refit is tried and its full fit fails.
  const std::string full_failed =
      "\n *** WARNING *** THE LASSO ANALYSIS COMPLETED SUCCESSFULLY, HOWEVER\n"
      " THE REGRESSION ESTIMATES AND LEAVE-ONE-OUT INDICES COULD NOT BE COMPUTED.\n";
  struct Case {
    int32_t model_size;
    const char* interaction;  // nullptr: none requested
    std::string output;
    int32_t finished;
  };
  const Case cases[] = {
      {257, "LASSO", large + also, 1},
      {257, nullptr, large, 1},
      {257, "BASE-ALL", large, 0},
      {256, "LASSO", full_failed, 0},
      {3, "LASSO", "", 0},
      {2, "LASSO", "", 1},
      {1, "LASSO", "", 1},
      {2, "BASEBASE", "", 0},
  };
  for (const Case& c : cases) {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    SetUp();
    study(20, 300);
    if (c.interaction != nullptr) {
      cfg.do_interaction_analysis = 1;
      cfg.interaction_analysis = c.interaction;
    }
    cfg.desired_predictors(2) = c.model_size - 1;
    select(range(2, c.model_size));
    run_lasso_selection(stream, run, cfg.desired_predictors(2));
    const std::string what = std::to_string(c.model_size) + " " + (c.interaction ? c.interaction : "none");
    EXPECT_EQ(files->output(), c.output) << what;
    EXPECT_EQ(sd.run_status.finished_program, c.finished) << what;
    EXPECT_EQ(sd.run_status.stop_program, 0) << what;
    const auto summary = lines_of(files->summary());
    const std::string count_line = " THE NUMBER OF PREDICTORS SELECTED = " + std::string(6 - std::to_string(c.model_size - 1).size(), ' ') +
                                   std::to_string(c.model_size - 1);
    EXPECT_NE(std::find(summary.begin(), summary.end(), count_line), summary.end()) << what;
    // Title, trait, count, four tuning lines, three headings, three more lines and blank lines:
    // the rows are what follows the last heading line.
    const auto last_heading = std::find(summary.begin(), summary.end(), std::string(105, ' ') + "FREQUENCY    P-VALUE       RATE");
    ASSERT_NE(last_heading, summary.end()) << what;
    const std::vector<std::string> rows(last_heading + 3, summary.end());
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.model_size - 1)) << what;
    if (c.model_size >= 256) {
      // Leave-one-out index and effect estimate blank in every row.
      const std::string blank = std::string(blank_cell) + "   " + std::string(blank_cell);
      for (const std::string& row : rows) EXPECT_EQ(row.substr(53, 25), blank) << what;
    }
    if (c.finished == 0) {
      EXPECT_EQ(run.lasso_count, c.model_size) << what;
      EXPECT_EQ(run.active_lasso.size(), c.model_size) << what;
    }
    TearDown();
  }
}

// The lasso order puts a failed marginal test (2.0) after every valid p-value; a marginal p-value
// of exactly 0 or a failed test blanks the marginal and effect cells, a leave-one-out index of 1
// blanks the index.
TEST_F(LassoStage, OrderAndBlankCells) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  study(40, 6);
  request_lasso_interaction();
  run.marginal_pvalue(2) = 2.0;   // SNP1 failed
  run.marginal_pvalue(3) = 0.0;   // SNP2 at 0
  run.marginal_pvalue(4) = 0.03;  // SNP3
  run.marginal_pvalue(5) = 0.2;   // SNP4
  select({2, 3, 4, 5});
  run_lasso_selection(stream, run, cfg.desired_predictors(2));
  ASSERT_EQ(sd.run_status.stop_program, 0);
  ASSERT_EQ(run.lasso_count, 5);
  std::vector<std::string> order;
  for (int32_t i = 1; i <= 5; ++i) order.push_back(run.predictor_name_lasso(i).str());
  EXPECT_EQ(order, (std::vector<std::string>{"Grand Mean", "SNP2", "SNP3", "SNP4", "SNP1"}));
  const auto summary = lines_of(files->summary());
  const std::vector<std::string> rows(summary.end() - 4, summary.end());
  auto cells = [](const std::string& row) { return row.substr(40, 11) + "|" + row.substr(67, 11); };
  EXPECT_EQ(cells(rows[0]), "         - |         - ") << "p-value 0";
  EXPECT_EQ(rows[1].substr(40, 11), "    0.03000");
  EXPECT_NE(rows[1].substr(67, 11), "         - ");
  EXPECT_EQ(cells(rows[3]), "         - |         - ") << "failed test";

  // A refit whose reduced fit failed for SNP3: its index is blank, its estimate shown.
  files.reset();
  files = std::make_unique<testing_support::RunFiles>("lasso_stage_partial");
  run.refit_status = "PARTIAL ";
  run.loot_value(4) = 1.0;  // model position 4 is predictor 4, SNP3
  write_lasso_report(run);
  warn_about_refit(run.refit_status);
  const auto again = lines_of(files->summary());
  const std::string snp3 = again[again.size() - 3];
  EXPECT_EQ(snp3.substr(0, 5), " SNP3");
  EXPECT_EQ(snp3.substr(53, 11), "         - ");
  EXPECT_NE(snp3.substr(67, 11), "         - ");
  EXPECT_EQ(files->output(),
            "\n *** WARNING *** THE LASSO ANALYSIS COMPLETED SUCCESSFULLY, HOWEVER\n"
            " THE LEAVE-ONE-OUT INDICES COULD NOT BE COMPUTED FOR SOME PREDICTORS.\n");
}

// A tuning constant too wide for its field of eight characters takes the exponent form.
TEST_F(LassoStage, LargeTuningConstantsTakeTheExponentForm) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  study(10, 4);
  cfg.lasso_proportion = 0.25;
  script::lambda_l1 = 3000.0;
  script::lambda_group = 9000.0;
  select({2, 3});
  run_lasso_selection(stream, run, cfg.desired_predictors(2));
  const auto summary = lines_of(files->summary());
  const std::vector<std::string> want = {
      " THIS WAS ACCOMPLISHED USING AN OVERALL TUNING CONSTANT =  .12E+05",
      " WITH FIXED PREDICTOR:GROUP PENALTY PROPORTION =    0.250",
      " THUS THE PREDICTOR PENALTY TERM = 3000.000",
      " AND THE GROUP PENALTY TERM = 9000.000",
  };
  const auto at = std::search(summary.begin(), summary.end(), want.begin(), want.end());
  EXPECT_NE(at, summary.end()) << files->summary();
}

// The whole table on a small study: named predictors (sex and a factor level), SNPs on an
// autosome, on X, on another chromosome type, with a blank chromosome name and in a named group.
struct ReportLayout : LassoStage {
  void layout(int32_t model) {
    std::vector<double> y;
    for (int32_t i = 1; i <= 24; ++i) y.push_back(model == 1 ? 0.3 * (i % 7) + 0.1 * (i % 2) : ((i * 7) % 5 < 2 ? 1.0 : 0.0));
    marker_scan_lasso_fixture::set_up(run, {random_codes(24, 6, 11), y, model, true});
    sd.snp_locus(2).chromosome_type = "X";
    sd.snp_locus(2).chromosome = "X";
    sd.snp_locus(3).chromosome_type = "M";
    sd.snp_locus(3).chromosome = "MT";
    sd.snp_locus(4).chromosome = "";
    sd.snp_locus(4).position = 0;
    cfg.unassigned_snps = 4;  // groups 5 and 6 are named
    sd.snp_group(5).name = "GENE5";
    sd.snp_group(6).name = "PATHWAY_NUMBER_6";
    sd.snp_locus(1).genotype_count(4) = 3;  // typing rate 21 / 24
    run.snp_model(9) = 2;
    run.snp_model(8) = 1;
    for (int32_t p = 2; p <= run.candidate_predictor_count; ++p) run.marginal_pvalue(p) = 0.9 / p;
    cfg.desired_predictors(2) = 8;
    select(range(2, 9));
    script::lambda_l1 = 1.25;
  }
};

TEST_F(ReportLayout, GoldenSummary) {
  std::string all;
  for (int32_t model : {1, 2}) {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    SetUp();
    layout(model);
    run_lasso_selection(stream, run, cfg.desired_predictors(2));
    EXPECT_EQ(sd.run_status.stop_program, 0);
    all += files->summary();
    TearDown();
  }
  const std::string golden = std::string(PARLIX_TEST_DATA) + "/option24/lasso_report_layout.sum";
  if (const char* update = std::getenv("PARLIX_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
    std::ofstream(golden, std::ios::binary) << all;
  }
  EXPECT_EQ(all, testing_support::slurp(golden));
}

}  // namespace
