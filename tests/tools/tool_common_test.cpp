// The number reading and writing the four tools share: leading integers, command-line arguments
// read whole within their ranges, whole fields, and the six-significant-digit text of a real against
// printf's %g.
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

// A command-line argument is a number of its kind only when all of it is, and only within the
// range its usage states; the refusal names the argument and the range.
TEST(ToolCommon, NumericArguments) {
  struct IntegerCase {
    std::string text;
    long long low;
    long long high;
    std::optional<long long> value;  // nothing: refused
  };
  const std::vector<IntegerCase> integers = {
      {"3", 0, INT_MAX, 3},   {"+3", 0, INT_MAX, 3},  {"0", 0, 1, 0},         {"1", 0, 1, 1},
      {"-4", INT_MIN, INT_MAX, -4}, {"3x", 0, INT_MAX, {}}, {"yes", 0, 1, {}}, {"2", 0, 1, {}},
      {"-1", 0, 1, {}},       {"1.0", 0, 1, {}},      {" 1", 0, 1, {}},       {"", 0, 1, {}},
      {"2147483648", 0, INT_MAX, {}}, {"99999999999999999999", INT_MIN, INT_MAX, {}}};
  for (const IntegerCase& c : integers) {
    long long value = -99;
    const Fault fault = integer_argument(c.text, "part size", c.low, c.high, value);
    EXPECT_EQ(fault.has_value(), !c.value) << c.text;
    if (c.value) EXPECT_EQ(value, *c.value) << c.text;
    EXPECT_EQ(whole_integer_within(c.text, c.low, c.high), c.value) << c.text;
  }
  long long value = 0;
  EXPECT_EQ(integer_argument("yes", "header switch", 0, 1, value), "The header switch \"yes\" is not 0 or 1\n");
  EXPECT_EQ(integer_argument("3", "format", 0, 2, value), "The format \"3\" is not 0, 1 or 2\n");
  EXPECT_EQ(integer_argument("3x", "record element length", 0, INT_MAX, value),
            "The record element length \"3x\" is not a whole number from 0 to 2147483647\n");

  const std::vector<std::pair<std::string, std::optional<float>>> reals = {
      {"0.9", 0.9f}, {"0", 0.0f},     {"1", 1.0f},    {"1e-1", 0.1f}, {"0,9", {}}, {"90", {}}, {"-0.1", {}},
      {"1.5", {}},   {"0.5x", {}},    {"nan", {}},    {"inf", {}},    {"", {}},    {"abc", {}}};
  for (const auto& [text, expected] : reals) {
    float confidence = -1.0f;
    const Fault fault = real_argument(text, "confidence", 0.0f, 1.0f, confidence);
    EXPECT_EQ(fault.has_value(), !expected) << text;
    if (expected) EXPECT_EQ(confidence, *expected) << text;
  }
  float confidence = 0.0f;
  EXPECT_EQ(real_argument("0,9", "confidence", 0.0f, 1.0f, confidence),
            "The confidence \"0,9\" is not a number from 0 to 1\n");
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
