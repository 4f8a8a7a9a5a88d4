// End-to-end runs of the pairwise interaction analysis of option 24 on the study of
// tests/data/option24_pairwise (made by tests/peers/option24_interactions.R, with SNP03 x SNP07
// built into both traits): user-named base predictors against all predictors (ordinary and
// logistic regression), and the best marginal and lasso predictors within their base sets. Every
// row's p-value and estimates are checked against R's lm/glm fits of the same pair, and the
// summary file from the section on against its golden file (<control>.expected; after a deliberate change rerun
// with PARLIX_UPDATE_GOLDEN=1 and review the difference).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/binary_run.h"
#include "../support/pairwise_table.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string study = std::string(PARLIX_TEST_DATA) + "/option24_pairwise";

// reference[family][{base, partner}]
const std::map<std::string, std::map<std::pair<std::string, std::string>, PairReference>>& reference() {
  static const auto ref = [] {
    std::map<std::string, std::map<std::pair<std::string, std::string>, PairReference>> r;
    std::ifstream in(study + "/reference.tsv");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string key, family, base, partner;
      f >> key;
      if (key != "pair") continue;
      f >> family >> base >> partner;
      PairReference& p = r[family][{base, partner}];
      f >> p.p_first >> p.p_lrt >> p.coef[0] >> p.coef[1] >> p.coef[2] >> p.coef[3];
    }
    return r;
  }();
  return ref;
}

void expect_rows_match_r(const std::vector<PairwiseRow>& rows, const std::string& family, double lrt_threshold) {
  for (const PairwiseRow& r : rows) {
    const auto& pairs = reference().at(family);
    const auto it = pairs.find({r.base, r.partner});
    ASSERT_NE(it, pairs.end()) << r.line;
    const PairReference& ref = it->second;
    expect_row_matches(r, ref, family == "linear" || ref.p_first >= lrt_threshold ? ref.p_first : ref.p_lrt);
  }
}

// Runs the control file on a copy of the study; returns the pairwise section of the summary
// file (from its first heading line to the end), checked against the golden file.
std::string run_study(const std::string& control) {
  const fs::path dir =
      scratch_folder(study, {control + ".ctl", "study.def", "study.ped", "study.snpdef", "study.bed"});
  const BinaryOutcome r = run_parlix(dir, control + ".ctl");
  EXPECT_EQ(r.status, 0) << r.terminal;
  const std::string summary = slurp((dir / (control + ".sum")).string());
  const std::string section = from_marker(summary, "            ORDINARY REGRESSION: TWO-WAY BASE") +
                              from_marker(summary, "            LOGISTIC REGRESSION: TWO-WAY BASE");
  EXPECT_FALSE(section.empty()) << summary;
  expect_golden(section, study + "/" + control + ".expected");
  return section;
}

TEST(Option24Pairwise, UserBasePredictorsAgainstAllPredictors) {
  const std::string section = run_study("user_all");
  const std::vector<PairwiseRow> rows = pairwise_table_rows(section);
  // Each base predictor lists its ten best partners (DESIRED_PREDICTORS(3) = 10).
  ASSERT_EQ(rows.size(), 20u);
  for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k].base, k < 10 ? "SNP03" : "SNP07");
  EXPECT_EQ(rows[0].partner, "SNP07");
  EXPECT_EQ(rows[10].partner, "SNP03");
  expect_rows_match_r(rows, "linear", 0.0);
  // 13 marginal tests (sex and the twelve SNPs) and 12 interaction tests per base predictor.
  EXPECT_NE(section.find("   P-VALUES HAVE BEEN CALCULATED FOR 37 MARGINAL AND INTERACTION TESTS.\n"
                         "   THUS, THE BONFERRONI SIGNIFICANCE THRESHOLD IS 0.00135,\n"
                         "   WHICH ON THE -LOG10 SCALE IS 2.86923.\n"),
            std::string::npos)
      << section;
}

TEST(Option24Pairwise, MarginalBaseSetWithinItself) {
  const std::string section = run_study("marginal_within");
  EXPECT_NE(section.find("            THE BASE SET IS THE TOP 3 PREDICTORS FROM MARGINAL ANALYSIS\n"),
            std::string::npos);
  const std::vector<PairwiseRow> rows = pairwise_table_rows(section);
  ASSERT_EQ(rows.size(), 3u);
  expect_rows_match_r(rows, "linear", 0.0);
  EXPECT_NE(section.find("   P-VALUES HAVE BEEN CALCULATED FOR 16 MARGINAL AND INTERACTION TESTS.\n"),
            std::string::npos)
      << section;
}

TEST(Option24Pairwise, LassoBaseSetWithinItself) {
  const std::string section = run_study("lasso_within");
  EXPECT_NE(section.find("            THE BASE SET IS THE TOP 4 PREDICTORS FROM LASSO ANALYSIS\n"), std::string::npos);
  // The grand mean and three predictors: three pairs.
  const std::vector<PairwiseRow> rows = pairwise_table_rows(section);
  ASSERT_EQ(rows.size(), 3u);
  expect_rows_match_r(rows, "linear", 0.0);
}

TEST(Option24Pairwise, LogisticScoreAndLikelihoodRatioTests) {
  const std::string section = run_study("case_all");
  const std::vector<PairwiseRow> rows = pairwise_table_rows(section);
  ASSERT_EQ(rows.size(), 20u);
  expect_rows_match_r(rows, "logistic", 0.01);
  // The built-in interaction is below ESTIMATION_THRESHOLD: its row shows the likelihood-ratio p.
  EXPECT_EQ(rows[0].partner, "SNP07");
  EXPECT_LT(reference().at("logistic").at({"SNP03", "SNP07"}).p_first, 0.01);
}

// The study in a scratch folder with MONO, a SNP whose 120 persons all carry allele 1, added as its
// thirteenth SNP, and user_all.ctl.
fs::path study_with_mono() {
  const fs::path dir = scratch_folder(study, {"user_all.ctl", "study.def", "study.ped", "study.snpdef", "study.bed"});
  std::string snpdef = slurp((dir / "study.snpdef").string());
  snpdef.replace(snpdef.find("      12  = NUMBER"), 8, "      13");
  std::ofstream(dir / "study.snpdef") << snpdef << "MONO             1             13000 A    G\n";
  std::ofstream(dir / "study.bed", std::ios::binary | std::ios::app) << std::string(30, '\0');  // 120 persons
  return dir;
}

const std::string mono_skipped =
    " IT IS MONOMORPHIC AMONG THE PERSONS TYPED AT IT.\n"
    " NO INTERACTION WITH IT CAN BE TESTED. THIS PREDICTOR WAS SKIPPED.\n";

// A base predictor that does not vary (MONO) makes every pair's design singular: the output file
// names it and it is left out, while the heading still counts the three predictors the user
// named. The other base predictors' pairs are those of R's fits, and the Bonferroni count holds
// the same tests as without MONO: against all predictors the 37 of user_all, within the base set
// the 13 marginal tests and one pair.
TEST(Option24Pairwise, BasePredictorThatDoesNotVaryIsNamed) {
  struct Case {
    std::string mode;
    std::size_t rows;
    int tests;
  };
  for (const Case& c : {Case{"BASE-ALL", 20, 37}, Case{"BASEBASE", 1, 14}}) {
    SCOPED_TRACE(c.mode);
    const fs::path dir = study_with_mono();
    std::string control = slurp((dir / "user_all.ctl").string());
    control.replace(control.find("snp03, SNP07"), 12, "snp03, MONO, SNP07");
    control.replace(control.find("BASE-ALL"), 8, c.mode);
    std::ofstream(dir / "user_all.ctl") << control;
    const BinaryOutcome r = run_parlix(dir, "user_all.ctl");
    const std::string output = slurp((dir / "user_all.out").string());
    ASSERT_EQ(r.status, 0) << r.terminal << output;
    EXPECT_NE(output.find(" *** WARNING *** THE BASE PREDICTOR NAMED MONO\n" + mono_skipped), std::string::npos) << output;
    EXPECT_EQ(output.find(mono_skipped), output.rfind(mono_skipped)) << "named once";
    const std::string section =
        from_marker(slurp((dir / "user_all.sum").string()), "            ORDINARY REGRESSION: TWO-WAY BASE");
    EXPECT_NE(section.find("            THE BASE SET IS 3 USER-SPECIFIED PREDICTORS\n"), std::string::npos) << section;
    const std::vector<PairwiseRow> rows = pairwise_table_rows(section);
    ASSERT_EQ(rows.size(), c.rows) << section;
    for (const PairwiseRow& row : rows) EXPECT_NE(row.base, "MONO") << row.line;
    expect_rows_match_r(rows, "linear", 0.0);
    EXPECT_NE(section.find("   P-VALUES HAVE BEEN CALCULATED FOR " + std::to_string(c.tests) +
                           " MARGINAL AND INTERACTION TESTS.\n"),
              std::string::npos)
        << section;
  }
}

// A partner that does not vary (MONO, no base predictor) against all predictors, with room to list
// every partner: it is named once in the output file, though both base predictors meet it, has no
// row (each base predictor lists Sex and its eleven other SNPs, as R fits them) and no count among
// the tests, which hold the 37 of user_all.
TEST(Option24Pairwise, PartnerThatDoesNotVaryIsNamedOnceAndLeftOut) {
  const fs::path dir = study_with_mono();
  std::ofstream(dir / "user_all.ctl", std::ios::app) << "DESIRED_PREDICTORS(3) = 20\n";
  const BinaryOutcome r = run_parlix(dir, "user_all.ctl");
  const std::string output = slurp((dir / "user_all.out").string());
  ASSERT_EQ(r.status, 0) << r.terminal << output;
  const std::string named = " *** WARNING *** THE PREDICTOR NAMED MONO\n" + mono_skipped;
  EXPECT_NE(output.find(named), std::string::npos) << output;
  EXPECT_EQ(output.find(mono_skipped), output.rfind(mono_skipped)) << "named once";
  const std::string section =
      from_marker(slurp((dir / "user_all.sum").string()), "            ORDINARY REGRESSION: TWO-WAY BASE");
  const std::vector<PairwiseRow> rows = pairwise_table_rows(section);
  ASSERT_EQ(rows.size(), 24u) << section;
  for (const PairwiseRow& row : rows) EXPECT_NE(row.partner, "MONO") << row.line;
  expect_rows_match_r(rows, "linear", 0.0);
  EXPECT_NE(section.find("   P-VALUES HAVE BEEN CALCULATED FOR 37 MARGINAL AND INTERACTION TESTS.\n"), std::string::npos)
      << section;
}

// Predictors that the data cannot test, decided once on their values as read, take part in no pair,
// whether the marginal tests ran or not (the pairwise analysis then decides as they would): in
// tests/data/option24_testability, the covariate R of standardized_rounding reads 0.3 or
// 0.30000000000001, which STANDARDIZE would turn into -1 and +1, and het_missing of
// one_class_pairs is heterozygous in every person typed at it (a third are not), so that only the
// fill-ins of the untyped would vary. Each base predictor left out is named with the reason the
// marginal tests give; the one pair left, s0 x X, is numpy's fit, and the count of tests holds it
// alone beside the marginal tests. Without the fault the named predictors would have been tested.
TEST(Option24Pairwise, PredictorsTheDataCannotTestTakePartInNoPair) {
  const std::string cases_dir = std::string(PARLIX_TEST_DATA) + "/option24_testability/";
  const std::string skipped = "\n NO INTERACTION WITH IT CAN BE TESTED. THIS PREDICTOR WAS SKIPPED.\n";
  const std::string het_missing = " *** WARNING *** THE BASE PREDICTOR NAMED het_missing\n"
                                  " ITS TYPED PERSONS ARE ALL HETEROZYGOUS: ONE GENOTYPE CLASS." + skipped;
  const std::string r_named = " *** WARNING *** THE BASE PREDICTOR NAMED R\n"
                              " IT DOES NOT VARY AMONG THE PERSONS WITH A VALUE OF IT." + skipped;
  struct Case {
    std::string study, control, extra;
    std::string named;  // the warning of the base predictor left out
    std::size_t rows;   // rows of the table (s0 x X)
    std::string tests;  // the count of tests of the Bonferroni line; empty when none
  };
  const Case cases[] = {
      {"one_class_pairs", "run", "", het_missing, 1, "3"},
      {"one_class_pairs", "run", "DO_MARGINAL_ANALYSIS = F\n", het_missing, 1, "1"},
      {"standardized_rounding", "pair", "", r_named, 0, "2"},
      {"standardized_rounding", "pair", "DO_MARGINAL_ANALYSIS = F\n", r_named, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.study + " " + c.extra);
    const fs::path dir = scratch_folder(cases_dir + c.study,
                                        {c.control + ".ctl", "study.def", "study.ped", "study.snpdef", "study.bed"});
    std::ofstream(dir / (c.control + ".ctl"), std::ios::app) << c.extra;
    const BinaryOutcome r = run_parlix(dir, c.control + ".ctl");
    const std::string output = slurp((dir / (c.control + ".out")).string());
    ASSERT_EQ(r.status, 0) << r.terminal << output;
    EXPECT_NE(output.find(c.named), std::string::npos) << output;
    const std::string section =
        from_marker(slurp((dir / (c.control + ".sum")).string()), "            ORDINARY REGRESSION: TWO-WAY BASE");
    const std::vector<PairwiseRow> rows = pairwise_table_rows(section);
    ASSERT_EQ(rows.size(), c.rows) << section;
    for (const PairwiseRow& row : rows) {
      EXPECT_EQ(std::make_pair(row.base, row.partner), std::make_pair(std::string("s0"), std::string("X"))) << row.line;
      ASSERT_EQ(std::system(("cd '" + dir.string() + "' && /usr/bin/python3 '" + std::string(PARLIX_PEERS) +
                             "/option24_study_reference.py' study Y pair s0 X > pair.txt")
                                .c_str()),
                0);
      std::istringstream fit(slurp((dir / "pair.txt").string()));
      PairReference ref;
      fit >> ref.p_first >> ref.coef[0] >> ref.coef[1] >> ref.coef[2] >> ref.coef[3];
      expect_row_matches(row, ref, ref.p_first);
    }
    const std::string count = "   P-VALUES HAVE BEEN CALCULATED FOR " + c.tests + " MARGINAL AND INTERACTION TESTS.\n";
    if (c.tests.empty()) {
      EXPECT_EQ(section.find("   P-VALUES HAVE BEEN CALCULATED"), std::string::npos) << section;
    } else {
      EXPECT_NE(section.find(count), std::string::npos) << section;
    }
  }
}

}  // namespace
