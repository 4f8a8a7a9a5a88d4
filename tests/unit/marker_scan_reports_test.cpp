// The marginal reports of the SNP association option and its plot file with the lasso weights it
// shows, driven directly: a hand-filled set of marginal results over eight persons, four named predictors (grand mean, sex, a variable whose
// test failed, a factor level) and four SNPs (autosomal, X-linked, one whose test failed, one of
// another chromosome type).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/snp_fixture.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "options/marker_scan/marker_scan_cells.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "support/plot_rows.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::marker_scan_option;
using parlix::testing_support::RunFiles;
using parlix::testing_support::slurp;

namespace {

struct Result {
  double pvalue;
  double estimate;
  bool estimated;
  double std_error;
  int32_t model;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of `text` from the first one starting with `from` up to the blank line ending its
// block (the line itself included).
std::vector<std::string> block(const std::string& text, const std::string& from) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : lines_of(text)) {
    if (!in && line.rfind(from, 0) == 0) in = true;
    if (!in) continue;
    if (line.empty()) break;
    out.push_back(line);
  }
  return out;
}

class MarkerScanReports : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_constants();
    reset_shared_data();
    files_.reset();
    files_ = std::make_unique<RunFiles>("marker_scan_reports");
    cfg.verbose = 0;
    testing_support::make_persons("MFMFMFMF");
    testing_support::make_snps("AXAQ");
    const std::vector<testing_support::Bytes> columns = {
        testing_support::pack_codes("00012103"), testing_support::pack_codes("01022203"),
        testing_support::pack_codes("33333333"), testing_support::pack_codes("00000000")};
    testing_support::set_snp_columns(columns);
    const char* allele1[] = {"A", "C", "G", "T"};
    const char* allele2[] = {"G", "T", "A", "C"};
    const int32_t position[] = {12345, 0, 55, 987654321};
    const int32_t missing[] = {1, 1, 8, 0};
    for (int32_t s = 1; s <= 4; ++s) {
      snp_locus_type& snp = sd.snp_locus(s);
      snp.allele1_name = allele1[s - 1];
      snp.allele2_name = allele2[s - 1];
      snp.position = position[s - 1];
      snp.genotype_count(4) = missing[s - 1];
      snp.group = 1;
      snp.weight = 7.0;  // renewed only when a plot file is written
    }
    sd.snp_locus(4).chromosome = "";
    cfg.unassigned_snps = 1;
    cfg.snp_groups = 2;
    sd.snp_group.allocate(2);
    sd.snp_group(2).name = "PATHWAY1";
    sd.snp_locus(2).group = 2;

    // Trait BMI (variable 2) with predictors GRAND, SEX, AGE (variable 1) and level L2 of DIET.
    cfg.variables = 2;
    sd.variable.allocate(2);
    sd.variable(1).name = "AGE";
    sd.variable(2).name = "BMI";
    sd.locus.allocate(1);
    sd.locus(1).name = "DIET";
    cfg.quantitative_traits = 1;
    sd.quantitative_trait.allocate(1);
    quantitative_trait_type& trait = sd.quantitative_trait(1);
    trait.variable = 2;
    trait.predictors = 4;
    trait.predictor_name.allocate(4);
    trait.predictor_label.allocate(4);
    trait.source.allocate(4);
    const char* names[] = {"GRAND", "SEX", "", "L2"};
    const int32_t sources[] = {0, 0, 1, 1};
    for (int32_t k = 1; k <= 4; ++k) {
      trait.predictor_name(k) = names[k - 1];
      trait.source(k) = sources[k - 1];
    }

    cfg.model = 1;
    run_.linear_model = 1;
    run_.trait_variable = 2;
    run_.non_snp_predictor_count = 4;
    run_.candidate_predictor_count = 8;
    run_.predictor_spread.allocate(4);
    run_.predictor_spread.fill(1.0);
    run_.y.allocate(8);
    const double y[] = {1.5, 2.0, 0.5, 3.0, 2.5, 1.0, 0.0, 2.0};
    for (int32_t i = 1; i <= 8; ++i) run_.y(i) = y[i - 1];
    set_results({
        {0.0, 1.5625, true, 0.0, 0},            // grand mean
        {0.03, -0.5, true, 0.2, 0},             // Sex
        {2.0, 0.0, false, 0.0, 0},              // AGE: test failed
        {1e-320, 123456.0, true, 0.5, 0},       // DIET_L2: subnormal p, effect too wide for F11.5
        {0.99999, 0.1, true, 0.05, 2},          // SNP1
        {1e-5, 0.00001, true, 1e-11, 1},        // SNP2 (X): std error below 1e-10
        {2.00000001, 0.0, false, 0.0, 0},       // SNP3: not tested
        {0.2, 0.25, true, 0.125, 0},            // SNP4: other chromosome type
    });
  }

  void TearDown() override {
    files_.reset();
    io::close(plot_unit, true);
  }

  // Stores the marginal results and ranks them as the marginal tests leave them.
  void set_results(const std::vector<Result>& results) {
    const auto n = static_cast<int32_t>(results.size());
    run_.estimate.allocate(n);
    run_.estimated.allocate(n);
    run_.marginal_pvalue.allocate(n);
    run_.std_error.allocate(n);
    run_.no_finite_estimate.allocate(n);
    run_.snp_model.allocate(n);
    run_.permutation_marginal.allocate(n);
    run_.rank_marginal.allocate(n);
    run_.not_analysed_count = 0;
    for (int32_t j = 1; j <= n; ++j) {
      const Result& r = results[static_cast<std::size_t>(j - 1)];
      run_.marginal_pvalue(j) = r.pvalue;
      run_.estimate(j) = r.estimate;
      run_.estimated(j) = r.estimated;
      run_.std_error(j) = r.std_error;
      run_.snp_model(j) = r.model;
      if (j == 1 || r.pvalue > 1.0) ++run_.not_analysed_count;
    }
    run_.marginal_pvalue(1) = -1.0;
    tools::key_sort_reals(run_.marginal_pvalue, run_.permutation_marginal);
    FArray<int32_t, 1> ranks(n);
    tools::rank_reals(run_.marginal_pvalue, run_.permutation_marginal, ranks);
    for (int32_t j = 1; j <= n; ++j) run_.rank_marginal(j) = ranks(j);
    run_.marginal_pvalue(1) = 0.0;
    run_.marginal_test_count = run_.candidate_predictor_count - run_.not_analysed_count;
  }

  std::string plot() const { return slurp(plot_path_); }

  // The entry's steps with a plot file: the weights renewed, the file written and kept.
  void write_plot() {
    plot_path_ = ::testing::TempDir() + "marker_scan_reports.csv";
    cfg.plot_file = plot_path_;
    ASSERT_EQ(io::open(plot_unit, plot_path_, io::Status::Replace), 0);
    const FArray<SnpDescription, 1> described = describe_tested_snps(run_);
    renew_lasso_weights(described);
    write_plot_file(run_, described);
    io::close(plot_unit);
  }

  MarkerScanRun run_;
  std::unique_ptr<RunFiles> files_;
  std::string plot_path_;
};

TEST_F(MarkerScanReports, PlotFileRows) {
  write_plot();
  const std::vector<std::string> rows = lines_of(plot());
  const std::vector<std::string> expected = {
      std::string(parlix::analysis_support::plot_header),
      "Grand Mean      , -       ,          ,           - ,      1.56250,           - ,    -,          - , "
      "         - ,          - ,          - ,          - ,          - ,     - ,    -",
      "Sex             , -       ,          ,      0.03000,     -0.50000,      0.20000,    -,          - , "
      "         - ,     1.52288,     0.30103,          - ,          - ,     - ,    -",
      "AGE             , -       ,          ,           - ,           - ,           - ,    -,          - , "
      "         - ,          - ,          - ,          - ,          - ,     - ,    -",
      "DIET_L2         , -       ,          , 0.99999E-320, 123456.00000,      0.50000,    -,          - , "
      "         - ,  +306.65266,     1.00000,          - ,          - ,     - ,  DIET",
      "SNP1            , 1       ,     12345,      0.99999,      0.10000,      0.05000, G   ,     0.28571, "
      "    0.42736,     0.00000,     0.04576,     1.10680,     0.87500,    Rec,    -",
      "SNP2            , X       ,          , 0.10000E-004, 0.10000E-004,           - , C   ,     0.40000, "
      "    0.17908,     5.00000,     0.52288,     1.02062,     0.87500,    Dom,  PATHWAY1",
      "SNP4            , -       , 987654321,      0.20000,      0.25000,      0.12500,    -,          - , "
      "         - ,     0.69897,     0.15490,          - ,     1.00000,  Codom,    -",
  };
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(rows[6].size(), 174u + 8u);  // 174 characters, then the group name PATHWAY1
}

// Weights renewed from the minor-allele frequencies of the tested SNPs; the untested SNP and the
// other chromosome type keep their own.
TEST_F(MarkerScanReports, LassoWeightRenewal) {
  renew_lasso_weights(describe_tested_snps(run_));
  EXPECT_NEAR(sd.snp_locus(1).weight, 1.0 / std::sqrt(4.0 * (2.0 / 7.0) * (5.0 / 7.0)), 1e-12);
  EXPECT_NEAR(sd.snp_locus(2).weight, 1.0 / std::sqrt(4.0 * 0.4 * 0.6), 1e-12);
  EXPECT_EQ(sd.snp_locus(3).weight, 7.0);
  EXPECT_EQ(sd.snp_locus(4).weight, 7.0);
}

TEST_F(MarkerScanReports, BestPredictorTableAndFalseDiscoveryRates) {
  write_marginal_reports(run_, cfg.desired_predictors(1));
  const std::string summary = files_->summary();
  const std::vector<std::string> expected = {
      "",
      "            ORDINARY REGRESSION: BEST MARGINAL PREDICTORS",
      "",
      "   THIS ANALYSIS IS FOR THE QUANTITATIVE TRAIT NAMED: BMI             ",
      "",
      "   P-VALUES HAVE BEEN CALCULATED FOR 5 MARGINAL PREDICTORS.",
      "   THUS, THE BONFERRONI SIGNIFICANCE THRESHOLD IS 0.01000,",
      "   WHICH ON THE -LOG10 SCALE IS 2.00000.",
      " ",
      "",
      " PREDICTOR      CHROMOSOME   POSITION      MARGINAL     MARGINAL       EFFECT      STANDARD     MINO"
      "R      MINOR       HARDY-    GENOTYPING   SNP    GROUP",
      "   NAME            NAME       IN BP        P-VALUE   -LOG10(P-VAL)    ESTIMATE      ERROR      ALLEL"
      "E     ALLELE      WEINBERG     SUCCESS   MODEL   NAME",
      "                                                                                                    "
      "     FREQUENCY    P-VALUE       RATE",
      " ",
      " ",
      " Grand Mean       -                              -            -        1.56250           -         -"
      "           -           -            -       -      -",
      " DIET_L2          -                     0.1000E-319   +306.65266   0.12346E+06      0.50000        -"
      "           -           -            -       -    DIET",
      " SNP2             X                     0.10000E-04      5.00000   0.10000E-04           -      C   "
      "      0.40000     0.17908      0.87500     Dom   PATHWAY1",
      " Sex              -                         0.03000      1.52288      -0.50000      0.20000        -"
      "           -           -            -       -      -",
      " SNP4             -         987654321       0.20000      0.69897       0.25000      0.12500        -"
      "           -           -       1.00000   Codom     -",
      " SNP1             1             12345       0.99999      0.00000       0.10000      0.05000     G   "
      "      0.28571     0.42736      0.87500     Rec     -",
      "",
      " FALSE DISCOVERY RATE THRESHOLDS FOR MARGINAL PREDICTORS:",
      " ",
      "                    P-VALUE     NUMBER OF PASSING",
      "      FDR          THRESHOLD       PREDICTORS",
      " ",
      "   0.010000       0.10000E-04          2",
      "   0.050000           0.03000          3",
      "   0.100000           0.03000          3",
      "   0.200000           0.03000          3",
      "   0.300000           0.20000          4",
      "   0.400000           0.20000          4",
      "   0.500000           0.20000          4",
      "   0.600000           0.20000          4",
      "   0.700000           0.20000          4",
      "   0.800000           0.20000          4",
      "   0.900000           0.20000          4",
  };
  EXPECT_EQ(lines_of(summary), expected);
  EXPECT_FALSE(run_.estimated.allocated());
}

// desired_predictors(1) against the five analysed predictors: that many rows, the grand mean's
// first, and never fewer than the grand mean and every analysed predictor when they fit.
TEST_F(MarkerScanReports, ListedPredictorCount) {
  const struct {
    int32_t desired;
    int32_t rows;
  } cases[] = {{0, 1}, {1, 1}, {4, 4}, {6, 6}, {10, 6}};
  for (const auto& c : cases) {
    SetUp();
    cfg.desired_predictors(1) = c.desired;
    write_marginal_reports(run_, cfg.desired_predictors(1));
    const std::vector<std::string> rows = block(files_->summary().substr(files_->summary().find(" PREDICTOR ")),
                                                " Grand Mean");
    EXPECT_EQ(static_cast<int32_t>(rows.size()), c.rows) << c.desired;
    EXPECT_EQ(run_.listed_predictor_count, c.rows);
  }
}

// The summary tables do not depend on the plot file and its renewed weights.
TEST_F(MarkerScanReports, WithoutPlotFile) {
  write_marginal_reports(run_, cfg.desired_predictors(1));
  const std::string without = files_->summary();
  SetUp();
  write_plot();
  write_marginal_reports(run_, cfg.desired_predictors(1));
  EXPECT_EQ(files_->summary(), without);
}

// Under the best of three dominance models every QQ cell is empty and the tests are counted.
TEST_F(MarkerScanReports, ThreeDominanceModels) {
  cfg.snp_dominance_model = 3;
  run_.marginal_test_count = 3 * 3 + 2;
  write_plot();
  write_marginal_reports(run_, cfg.desired_predictors(1));
  const std::vector<std::string> rows = lines_of(plot());
  ASSERT_EQ(rows.size(), 8u);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].substr(111, 26), ",          - ,          - ") << rows[r];
  }
  const std::string summary = files_->summary();
  EXPECT_NE(summary.find("   P-VALUES HAVE BEEN CALCULATED FOR 11 MARGINAL TESTS.\n"), std::string::npos);
  // The table's own -log10 column is not blanked.
  EXPECT_NE(summary.find(" SNP2             X                     0.10000E-04      5.00000"), std::string::npos);
}

TEST_F(MarkerScanReports, BonferroniTextsOfThousandTests) {
  run_.marginal_test_count = 1000;
  write_marginal_reports(run_, cfg.desired_predictors(1));
  const std::string summary = files_->summary();
  EXPECT_NE(summary.find("   P-VALUES HAVE BEEN CALCULATED FOR 1000 MARGINAL PREDICTORS.\n"
                         "   THUS, THE BONFERRONI SIGNIFICANCE THRESHOLD IS 0.50000E-04,\n"
                         "   WHICH ON THE -LOG10 SCALE IS 4.30103.\n"),
            std::string::npos);
}

// Logistic regression: the case-control headings, effects withheld above the estimation
// threshold with the note, and minor alleles counted in controls only.
TEST_F(MarkerScanReports, LogisticTable) {
  cfg.model = 2;
  run_.linear_model = 0;
  const double y[] = {0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0};
  for (int32_t i = 1; i <= 8; ++i) run_.y(i) = y[i - 1];
  run_.estimated(2) = false;  // Sex: p 0.03 above the threshold 0.001
  run_.estimated(8) = false;
  cfg.score_to_lrt_threshold = 0.001;
  write_marginal_reports(run_, cfg.desired_predictors(1));
  const std::string summary = files_->summary();
  const std::vector<std::string> lines = lines_of(summary);
  EXPECT_EQ(lines[1], "            LOGISTIC REGRESSION: BEST MARGINAL PREDICTORS");
  EXPECT_EQ(lines[3], "   THIS ANALYSIS IS FOR THE CASE-CONTROL TRAIT NAMED: BMI             ");
  EXPECT_EQ(lines[12], std::string(94, ' ') + "BASED ON   FREQUENCY    P-VALUE       RATE");
  EXPECT_EQ(lines[13], std::string(94, ' ') + "CONTROLS  IN CONTROLS  IN CONTROLS");
  EXPECT_EQ(lines[14], " ");
  EXPECT_EQ(lines[15].substr(0, 16), " Grand Mean     ");
  // SNP2 among the controls (persons 1, 3, 5, 6: males -1, -1, +1 and a female +1): allele C
  // has 2 of 5 copies.
  EXPECT_EQ(lines[17],
            " SNP2             X                     0.10000E-04      5.00000   0.10000E-04           -      C     "
            "    0.40000     0.26360      0.87500     Dom   PATHWAY1");
  EXPECT_EQ(lines[18].substr(0, 91),
            " Sex              -                         0.03000      1.52288            -       0.20000");
  EXPECT_EQ(lines[19].substr(0, 91),
            " SNP4             -         987654321       0.20000      0.69897            -       0.12500");
  // SNP1 among the controls (codes 0, 0, 2, 1): allele G has 3 of 8 copies.
  EXPECT_EQ(lines[20].substr(0, 113),
            " SNP1             1             12345       0.99999      0.00000       0.10000      0.05000     G     "
            "    0.37500");
  EXPECT_EQ(lines[21], "");
  EXPECT_EQ(lines[22], " FOR PREDICTORS WITH MARGINAL P-VALUES LESS SIGNIFICANT THAN     0.00100");
  EXPECT_EQ(lines[23], " REGRESSION ESTIMATES ARE NOT CALCULATED.");
  EXPECT_EQ(lines[24], " TO CHANGE THIS THRESHOLD USE THE KEYWORD ESTIMATION_THRESHOLD.");
}

// Counts of the false-discovery table: the grand mean's report position is not a passing predictor.
TEST_F(MarkerScanReports, FalseDiscoveryCounts) {
  const struct {
    double smallest;  // p-value of DIET_L2, the best predictor; the others are at least 0.2
    const char* at_001;
  } cases[] = {
      {0.5, "   0.010000       0.00000E+00          0"},  // nothing passes
      {0.001, "   0.010000           0.00100          1"},  // exactly one passing predictor
  };
  for (const auto& c : cases) {
    SetUp();
    set_results({{0.0, 1.0, true, 0.0, 0},
                 {0.6, 0.1, true, 0.1, 0},
                 {2.0, 0.0, false, 0.0, 0},
                 {c.smallest, 0.1, true, 0.1, 0},
                 {0.9, 0.1, true, 0.1, 0},
                 {0.7, 0.1, true, 0.1, 0},
                 {2.0, 0.0, false, 0.0, 0},
                 {0.8, 0.1, true, 0.1, 0}});
    write_marginal_reports(run_, cfg.desired_predictors(1));
    EXPECT_NE(files_->summary().find(std::string(c.at_001) + "\n"), std::string::npos) << c.smallest;
  }
}

}  // namespace
