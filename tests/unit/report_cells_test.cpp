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

// The plot file writes the same numbers in 12 characters, every exponent with its letter and
// three digits so that a comma-separated reader takes it for a number; the tables keep their
// 11-character cells, where an exponent beyond 99 keeps its letter at one digit less.
TEST(ReportCells, PlotCellsKeepTheExponentLetter) {
  struct Case {
    ReportNumber number;
    const char* plot;
    const char* table;
  };
  const Case cases[] = {
      {value_number(0.51698e-230), "0.51698E-230", "0.5170E-230"},
      {value_number(1.5e-5), "0.15000E-004", "0.15000E-04"},
      {value_number(-2.5e-5), "-.25000E-004", "-.25000E-04"},
      {value_number(4.9e-324), "0.49407E-323", "0.4941E-323"},
      {value_number(0.05), "     0.05000", "    0.05000"},
      {value_number(123456.0), "123456.00000", "0.12346E+06"},
      {value_number(-1234567.0), "-.12346E+007", "-.12346E+07"},
      {log_number(12345.0), "0.12345E+005", "0.12345E+05"},
      {log_number(4.5), "     4.50000", "    4.50000"},
      {observed_log_number(1e-310), "  +306.65266", " +306.65266"},
      {observed_log_number(0.99999), "     0.00000", "    0.00000"},
      {observed_log_number(1e-120), "   120.00000", "  120.00000"},
      {ReportNumber{}, "          - ", "         - "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(plot_cell(c.number).view()), c.plot) << c.number.number;
    EXPECT_EQ(std::string(table_cell(c.number).view()), c.table) << c.number.number;
  }
}
