// Number cells of the association reports: the value and -log10 forms, the two fixed -log10
// texts at the ends of the scale, and a cell inside a sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/report_cells.h"

using namespace parlix::analysis_support;

TEST(ReportCells, ValueAndLogForms) {
  struct Case {
    double value;
    bool log;
    const char* text;
  };
  const Case cases[] = {
      {0.05, false, "    0.05000"},
      {0.05 / 1000, false, "0.50000E-04"},  // Bonferroni threshold of 1000 tests
      {-0.25, false, "   -0.25000"},
      {0.0, false, "0.00000E+00"},
      {std::log10(20.0 * 1000), true, "    4.30103"},
      {12345.0, true, "0.12345E+05"},
  };
  for (const Case& c : cases) {
    const NumberCell cell = c.log ? log_cell(c.value) : value_cell(c.value);
    EXPECT_EQ(std::string(cell.view()), c.text) << c.value;
  }
}

TEST(ReportCells, ObservedLogEnds) {
  EXPECT_EQ(std::string(observed_log_cell(0.0).view()), std::string(capped_log_text));
  EXPECT_EQ(std::string(observed_log_cell(1e-310).view()), std::string(capped_log_text));
  EXPECT_EQ(std::string(observed_log_cell(2.2250738585072014e-307).view()), "  306.65266");
  EXPECT_EQ(std::string(observed_log_cell(0.99999).view()), std::string(zero_log_text));
  EXPECT_EQ(std::string(observed_log_cell(1e-3).view()), "    3.00000");
}

TEST(ReportCells, SentenceText) {
  EXPECT_EQ(sentence_text(value_cell(0.01)), "0.01000");
  EXPECT_EQ(sentence_text(value_cell(0.05 / 1000)), "0.50000E-04");
  EXPECT_EQ(sentence_text(NumberCell(blank_cell)), "-");
  EXPECT_EQ(sentence_text(NumberCell()), "");
}
