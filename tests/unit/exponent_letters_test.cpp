// Numbers whose exponent has three digits keep the letter E wherever the reports write a real in
// an exponent form: a Fortran Ew.d (ESw.d, Gw.d) drops it ("0.996-207"), and no reader of the
// files takes that for the number. A table of the writers of p-values, table and plot cells, the
// statistics of a variable and the estimates of a user's model: each text holds its exponent with
// the letter and reads back as the value, to the digits it shows; values of two-digit exponents
// keep their usual forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/fortran_format.h"
#include "host/core/tools.h"
#include "model/optimize.h"
#include "support/report_cells.h"
#include "support/user_estimates_table.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

TEST(ExponentLetters, ThreeDigitsFromOneInTenToThe98) {
  struct Case {
    double x;
    bool three;
  };
  for (const Case& c : {Case{0.0, false}, Case{1.0, false}, Case{9.9e97, false}, Case{1e98, true}, Case{-1e98, true},
                        Case{1e-98, false}, Case{9.9e-99, true}, Case{-5e-324, true}, Case{HUGE_VAL, false},
                        Case{std::nan(""), false}})
    EXPECT_EQ(fmt::needs_three_exponent_digits(c.x), c.three) << c.x;
}

// The statistics of a variable whose values are all x, as tools::stats writes them: the mean.
std::string mean_text(double x) {
  FArray<int32_t, 1> weight(3);
  weight.fill(1);
  FArray<double, 1> values(3);
  values.fill(x);
  std::array<FixedText<12>, 7> t;
  double kurtosis, maximum, mean, median, minimum, skewness, deviation;
  int32_t missing = 0;
  int32_t present = 0;
  tools::stats(weight, values, t[0], t[1], t[2], t[3], t[4], t[5], t[6], kurtosis, maximum, mean, median, minimum,
               skewness, deviation, missing, present);
  return std::string(t[2].view());
}

// The estimate row of parameter 1 of a user's model whose estimate and error are x and x / 4.
std::string user_estimate_row(double x) {
  RunFiles files("exponent_letters_user");
  optimize::FitResult fit;
  fit.iterations = 3;
  fit.estimates.allocate(1);
  fit.estimates(1) = x;
  fit.standard_errors.allocate(1);
  fit.standard_errors(1) = x / 4.0;
  analysis_support::write_user_estimates(fit, 0, 1);
  const std::string summary = files.summary();
  const std::size_t row = summary.rfind("\n         1 ");
  return summary.substr(row + 11, summary.find('\n', row + 1) - row - 11);
}

TEST(ExponentLetters, EveryWriterKeepsTheLetter) {
  cfg.output_file_open = 0;
  struct Case {
    std::string writer;
    double x;
    std::function<std::string(double)> text;
    double digits;  // the significant digits the text shows
  };
  const std::vector<Case> cases = {
      {"p-value text", 9.9647e-207, [](double x) { return std::string(analysis_support::short_value_text(x).view()); }, 3},
      {"table cell", 3.25e-150, [](double x) { return std::string(analysis_support::value_cell(x).view()); }, 4},
      {"negative table cell", -3.25e-150, [](double x) { return std::string(analysis_support::value_cell(x).view()); }, 4},
      {"plot cell", -1.23456e-300,
       [](double x) { return std::string(analysis_support::plot_cell(analysis_support::value_number(x)).view()); }, 5},
      {"statistic of a variable", -2.5e-120, mean_text, 5},
      {"estimate of a user's model", 7.25e-160, user_estimate_row, 8},
  };
  const std::regex lettered(R"(E[-+]\d{3}(\s|$))");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer);
    const std::string text = c.text(c.x);
    EXPECT_TRUE(std::regex_search(text, lettered)) << text;
    char* end = nullptr;
    const double back = std::strtod(text.c_str(), &end);
    EXPECT_NEAR(back, c.x, std::abs(c.x) * std::pow(10.0, 1.0 - c.digits)) << text;
  }
  // Two-digit exponents keep their usual forms.
  EXPECT_EQ(analysis_support::short_value_text(9.99e-6).view(), "0.999E-05");
  EXPECT_EQ(analysis_support::value_cell(2.5e-50).view(), "0.25000E-49");
  EXPECT_EQ(user_estimate_row(2.5e-50), "    0.25000000E-49    0.62500000E-50");
}

}  // namespace
