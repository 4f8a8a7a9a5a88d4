// The reports of the QTL association scan on hand-made loci: the p-value texts at their threshold,
// the low-count mark at exactly 5.0, the rows of several traits with ties, the top-10 list's
// strict entry rule and blank records, the test of a locus fit (none for a fit short of its
// maximum), and the names of the new variables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "model/optimize.h"
#include "options/qtl_scan/qtl_best_fit.h"
#include "options/qtl_scan/qtl_new_files.h"
#include "options/qtl_scan/qtl_scan_reports.h"
#include "probability/prob_dists.h"
#include "support/report_cells.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using parlix::qtl_scan_option::ScanState;

namespace {

class QtlReports : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_constants();
    build_study({.loci = {{"D1", "A", {"1", "2", "3"}}},
                 .variables = {{"BMI"}, {"HEIGHT"}},
                 .persons = {{"F1", "a", "0", "0", "M", "", {""}, {1.0, 2.0}},
                             {"F1", "b", "0", "0", "F", "", {""}, {1.0, 2.0}},
                             {"F1", "c", "a", "b", "F", "", {""}, {1.0, 2.0}}}});
    s.test_locus = 1;
    s.levels = 3;
    s.locus_name_text = "D1";
    s.chromosome_text = "7";
    s.position_text = "      1234";
    s.uninformative.allocate(cfg.people);
    s.uninformative.fill(0);
    sd.expected_alleles.allocate(3, cfg.people);
  }
  void TearDown() override {
    sd.expected_alleles.deallocate();
  }
  void counts(std::vector<double> c) {
    for (int32_t p = 1; p <= cfg.people; ++p)
      for (int32_t a = 1; a <= 3; ++a) sd.expected_alleles(a, p) = c[static_cast<std::size_t>(3 * (p - 1) + a - 1)];
  }
  ScanState s;
};

TEST(QtlPValueText, ThresholdAtOneInHundredThousand) {
  struct Case {
    double p;
    const char* text;
  };
  // Below 1e-98 the exponent has three digits and keeps its letter.
  for (const Case& c : {Case{1e-5, " 0.000010"}, Case{9.99e-6, "0.999E-05"}, Case{0.5, " 0.500000"}, Case{1.0, " 1.000000"},
                        Case{9.9647e-207, ".996E-206"}})
    EXPECT_EQ(analysis_support::short_value_text(c.p).view(), c.text) << c.p;
  // One allele: no degrees of freedom.
  EXPECT_EQ(prob_dists::chisquare_tail(0.5, 0), 0.0);
  EXPECT_EQ(prob_dists::chisquare_tail(1e-11, 0), 1.0);
}

TEST_F(QtlReports, LowCountMarkAtExactlyFive) {
  RunFiles files("qtl_low");
  // Allele 2 totals 5.0 over the informative persons; the uninformative third person adds 3.
  counts({1.0, 2.0, 0.0, 0.5, 3.0, 0.5, 0.0, 3.0, 0.0});
  s.uninformative(3) = 1;
  qtl_scan_option::check_low_counts(s);
  EXPECT_EQ(s.low_sign.view(), "**");
  EXPECT_TRUE(s.any_low_counts);
  EXPECT_NE(files.output().find(" *** WARNING *** RESULTS FOR LOCUS D1 ARE SUSPECT\n"
                                " DUE TO LOW IMPUTED ALLELE COUNTS! CONSIDER CONSOLIDATING ALLELES.\n \n"),
            std::string::npos);
  // Just above 5.0 (allele 1 has 7.5 and allele 3 has 5.5 by then) clears the mark.
  counts({1.0, 2.0, 5.0, 6.5, 3.01, 0.5, 0.0, 3.0, 0.0});
  qtl_scan_option::check_low_counts(s);
  EXPECT_EQ(s.low_sign.view(), "  ");
}

// Effects too wide for the ten characters of "(F10.4)" take the exponent form of ten characters.
TEST_F(QtlReports, OneRowPerTraitLowestAlleleOnTies) {
  cfg.quantitative_traits = 2;
  sd.quantitative_trait.allocate(2);
  sd.quantitative_trait(1).variable = 1;
  sd.quantitative_trait(2).variable = 2;
  s.polygenic.terms.mean_parameters = 2 + 2 * 3;  // the locus fit's: a GRAND per trait, three allele effects each
  FArray<double, 1>& est = s.polygenic.fit.estimates;
  est.allocate(s.polygenic.terms.mean_parameters);
  s.locus_name_text = "SIXTEEN_LETTERS_";
  s.low_sign = "**";
  s.p_value_text = " 0.012345";
  struct Case {
    std::vector<double> values;
    const char* rows;
  };
  for (const Case& c :
       {Case{{9.0, 9.0, -0.5, 0.25, 0.25, 1.5, -1.5, -1.5},
             "SIXTEEN_LETTERS_**7          1234  BMI              1     -0.5000          2      0.2500    0.012345\n"
             "SIXTEEN_LETTERS_**7          1234  HEIGHT           2     -1.5000          1      1.5000    0.012345\n"},
        Case{{9.0, 9.0, -123456.0, 0.25, 0.25, 150000.0, -1.5, -1.5},
             "SIXTEEN_LETTERS_**7          1234  BMI              1  -.1235E+06          2      0.2500    0.012345\n"
             "SIXTEEN_LETTERS_**7          1234  HEIGHT           2     -1.5000          1   .1500E+06    0.012345\n"}}) {
    RunFiles files("qtl_rows");
    for (int32_t j = 1; j <= 8; ++j) est(j) = c.values[static_cast<std::size_t>(j - 1)];
    qtl_scan_option::write_table_rows(s);
    EXPECT_EQ(files.summary(), c.rows);
  }
}

TEST_F(QtlReports, TopListKeepsStrictlySmallerValues) {
  RunFiles files("qtl_top");
  EXPECT_FALSE(qtl_scan_option::expects_top_list(30));
  EXPECT_TRUE(qtl_scan_option::expects_top_list(31));
  s.keep_top_list = true;
  s.low_sign = "**";
  s.p_value_text = " 0.100000";
  for (int32_t i = 0; i < 9; ++i) qtl_scan_option::update_top_list(s, 0.1, nullptr);
  // Ten kept values: nine of 0.1 and one 1.0 left from the start; 1.0 itself does not enter.
  qtl_scan_option::update_top_list(s, 1.0, nullptr);
  int32_t blank = 0;
  for (const locus_report_record& r : s.best_loci) blank += r.name.is_blank() ? 1 : 0;
  EXPECT_EQ(blank, 1);
  EXPECT_EQ(s.best_loci[static_cast<std::size_t>(s.best_key[0] - 1)].name.view(), "D1**              ");
  qtl_scan_option::write_closing_reports(s);
  const std::string summary = files.summary();
  EXPECT_NE(summary.find("\nD1**              7          1234      0.100000\n"), std::string::npos) << summary;
  // The list's tenth row is the blank record, then the empty line.
  const std::string heading = " NAME            NAME    POSITION\n \n";
  ASSERT_NE(summary.find(heading), std::string::npos) << summary;
  const std::string list = summary.substr(summary.find(heading) + heading.size());
  std::vector<std::string> rows;
  for (std::size_t at = 0, next; (next = list.find('\n', at)) != std::string::npos; at = next + 1)
    rows.push_back(list.substr(at, next - at));
  ASSERT_GE(rows.size(), 11U) << summary;
  EXPECT_EQ(rows[8].find_first_not_of(' '), 0U);
  EXPECT_EQ(rows[9].find_first_not_of(' '), std::string::npos) << rows[9];
}

// A locus fit that reached its maximum is tested against the null model and becomes the best by
// Akaike's criterion; one short of its maximum gets no statistic, no candidacy and the p-value text
// "NOT CONV.".
TEST_F(QtlReports, LocusFitShortOfItsMaximumIsNotTested) {
  for (const bool converged : {true, false}) {
    SCOPED_TRACE(converged);
    RunFiles files("qtl_locus_test");
    s = ScanState{};
    s.locus_name_text = "D1";
    s.scan_index = 3;
    s.test_df = 2;
    s.null_loglikelihood = -100.0;
    const optimize::FitResult fit{.loglikelihood = -95.0, .converged = converged};
    EXPECT_EQ(qtl_scan_option::test_locus_fit(s, fit, 6), converged);
    const std::string out = files.output();
    EXPECT_EQ(s.best_locus, converged ? 3 : 0);
    if (converged) {
      EXPECT_NEAR(s.best_aic, 2.0 * 6 + 2.0 * 95.0, 1e-9);
      EXPECT_NEAR(s.p_value, std::exp(-5.0), 1e-14);  // the chi-square tail of 2 degrees of freedom
      EXPECT_EQ(s.p_value_text.view(), " 0.006738");
      EXPECT_NE(out.find(" THE LIKELIHOOD RATIO TEST STATISTIC IS  0.1000E+02 AT LOCUS D1.\n"), std::string::npos)
          << out;
    } else {
      EXPECT_EQ(s.p_value_text.view(), "NOT CONV.");
      EXPECT_EQ(out.find("STATISTIC"), std::string::npos) << out;
      EXPECT_NE(out.find("\n THE FIT AT LOCUS D1 DID NOT REACH A MAXIMUM OF ITS LIKELIHOOD;\n"
                         " ITS LIKELIHOOD RATIO TEST IS LEFT OUT.\n"),
                std::string::npos)
          << out;
    }
  }
}

TEST_F(QtlReports, NewVariableNames) {
  cfg.list_directed_read(3) = 1;
  sd.locus(1).short_name = "D1";
  FArray<int32_t, 1> loci(2);
  loci(1) = 1;
  loci(2) = 1;
  qtl_scan_option::NewVariables news;
  news.start(loci, 2);
  ASSERT_EQ(news.count(), 6);
  EXPECT_EQ(sd.person(1).variable_value.size(), 2 + 6);
  EXPECT_EQ(sd.person(1).variable_value(7), cfg.absent);
  EXPECT_EQ(news.name(1).trim(), "D1:1");
  EXPECT_EQ(news.name(6).trim(), "D1:3");
  // A long short name is cut to 16 characters before its blanks go.
  sd.locus(1).short_name = "AB CD EF";
  sd.locus(1).allele_name(3) = "LONGNAME";
  qtl_scan_option::NewVariables longer;
  longer.start(loci, 1);
  EXPECT_EQ(longer.name(3).trim(), "ABCDEF:LONGNAM");
}

}  // namespace
