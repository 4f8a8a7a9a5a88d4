/*
 * Checks how the text of a variable's bound becomes a number and a rewritten display text. Each
 * call of convert_bound takes the given text, a flag that is true for an upper bound, and two
 * outputs, and answers Given, Absent or Unreadable. The marker for a missing value comes from the
 * shared configuration record, so both tests reset the constants first.
 */
#include "host/core/variable_bounds.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using variable_bounds::Bound;

TEST(VariableBounds, TextsAreRewrittenByMagnitude) {
  reset_constants();
  struct Case {
    std::string given;
    double value;
    std::string text;
  };
  // The text is eight characters wide and gives up decimals as the magnitude grows: 0.5 keeps
  // five, 10 three and 20000 none. 1D-20 shows as zero although its value is kept.
  const std::vector<Case> cases = {
      {"0", 0.0, " 0.00000"},   {"1.0e-6", 1.0e-6, " 0.1E-05"}, {"20000", 20000.0, "  20000."},
      {"0.5", 0.5, " 0.50000"}, {"9999.5", 9999.5, "9999.500"}, {"10", 10.0, "  10.000"},
      {"-3", -3.0, "  -3.000"}, {"1D-20", 1e-20, " 0.00000"},   {" 1 2 ", 12.0, "  12.000"},
  };
  for (const Case& c : cases) {
    FixedText<16> text("previous");
    double value = 0.0;
    EXPECT_EQ(variable_bounds::convert_bound(c.given, false, text, value), Bound::Given) << c.given;
    EXPECT_EQ(value, c.value) << c.given;
    EXPECT_EQ(text.str(), c.text.substr(0, 8)) << c.given;
  }
}

TEST(VariableBounds, AbsentAndUnreadableBounds) {
  reset_constants();
  cfg.missing_quantitative_value = "NA";
  for (const char* given : {"", "   ", "NA"}) {
    FixedText<16> lower, upper;
    double lo = 0.0, hi = 0.0;
    EXPECT_EQ(variable_bounds::convert_bound(given, false, lower, lo), Bound::Absent);
    EXPECT_EQ(variable_bounds::convert_bound(given, true, upper, hi), Bound::Absent);
    EXPECT_TRUE(lower == " -INFINITY" && upper == " +INFINITY");
    EXPECT_EQ(lo, -std::numeric_limits<double>::max());
    EXPECT_EQ(hi, std::numeric_limits<double>::max());
    variable_bounds::blank_infinite_bound(lower);
    variable_bounds::blank_infinite_bound(upper);
    EXPECT_TRUE(lower.is_blank() && upper.is_blank());
  }
  FixedText<16> text("kept");
  double value = 7.0;
  // An unreadable bound leaves both outputs as they were, here "kept" and 7.0.
  EXPECT_EQ(variable_bounds::convert_bound("ten", true, text, value), Bound::Unreadable);
  EXPECT_TRUE(text == "kept");
  EXPECT_EQ(value, 7.0);
  reset_constants();
}
