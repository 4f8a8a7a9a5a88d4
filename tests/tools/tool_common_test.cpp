// The number reading and writing the four tools share: command-line integers and reals, whole
// fields, and the six-significant-digit text of a real against printf's %g.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/tool_exit.h"
#include "common/tool_text.h"

namespace parlix::tool_common {
namespace {

TEST(ToolCommon, LeadingInteger) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"12", 12},  {" -4", -4},          {"+7", 7},         {"12abc", 12},       {"abc", 0},
      {"", 0},     {"-", 0},             {"1.9", 1},        {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(leading_integer(text), expected) << text;
}

TEST(ToolCommon, LeadingReal) {
  EXPECT_EQ(leading_real("0.9"), 0.9f);
  EXPECT_EQ(leading_real("0.5abc"), 0.5f);
  EXPECT_EQ(leading_real("abc"), 0.0f);
  EXPECT_EQ(leading_real(""), 0.0f);
}

TEST(ToolCommon, WholeFields) {
  EXPECT_EQ(whole_integer("123"), 123);
  EXPECT_EQ(whole_integer("+5"), 5);
  EXPECT_EQ(whole_integer("-5"), -5);
  for (const char* bad : {"", "+", "+-5", "++5", "1.5", "5x", " 5", "99999999999999999999"})
    EXPECT_EQ(whole_integer(bad), std::nullopt) << bad;
  EXPECT_EQ(whole_float("0.1"), 0.1f);
  EXPECT_EQ(whole_float("+1e-3"), 0.001f);
  EXPECT_EQ(whole_float("1e-50"), 0.0f);  // below the range: 0
  EXPECT_EQ(whole_float("1e39"), std::numeric_limits<float>::infinity());
  for (const char* bad : {"", "x", "1.5.2", "0x10", "1e", "+-1"}) EXPECT_EQ(whole_float(bad), std::nullopt) << bad;
  EXPECT_EQ(whole_double("2.5"), 2.5);
}

// Six significant digits, trailing zeros dropped, exponent notation below 1e-4 and from 1e6 on:
// the text of printf's %g of the same value.
TEST(ToolCommon, RealTextIsPrintfG) {
  const std::vector<float> values = {0.0f,       -0.0f,   1.0f,     0.3f,    -6.9077554f, 1e-5f,    1.5e-4f, 0.0001f,
                                     123456.0f,  999999.4f, 999999.6f, 1e6f, 1234567.0f, FLT_MIN, FLT_MAX, -2.5e-7f,
                                     0.30000001f};
  for (float v : values) {
    std::string text;
    append_real(text, v);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%g", static_cast<double>(v));
    EXPECT_EQ(text, expected) << v;
  }
}

TEST(ToolCommon, Fields) {
  std::vector<std::string_view> fields;
  split_fields(" a\tbb  c\r", fields);
  EXPECT_EQ(fields, (std::vector<std::string_view>{"a", "bb", "c"}));
  split_fields(" \t", fields);
  EXPECT_TRUE(fields.empty());
  EXPECT_EQ(at_line("f.bim", 3, "the line is blank"), "f.bim, line 3: the line is blank\n");
}

TEST(ToolCommon, ArgumentsAndExit) {
  std::ostringstream to;
  EXPECT_TRUE(lacks_arguments(2, 2, "usage\n", to));  // the program name and one argument
  EXPECT_FALSE(lacks_arguments(3, 2, "usage\n", to));
  EXPECT_EQ(to.str(), "usage\n");

  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(filter_exit(std::nullopt, out, err), 0);
  EXPECT_EQ(filter_exit(std::string("input, line 2: bad\n"), out, err), 1);
  EXPECT_EQ(err.str(), "input, line 2: bad\n");
  out.setstate(std::ios::badbit);  // a write that failed, as on a full disk
  err.str("");
  EXPECT_EQ(filter_exit(std::nullopt, out, err), 1);
  EXPECT_EQ(err.str(), "Cannot write to the standard output\n");
}

}  // namespace
}  // namespace parlix::tool_common
