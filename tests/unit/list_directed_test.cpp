#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "host/core/list_directed.h"

using namespace parlix;

namespace {
// Renders a split as "a|<null>|b" and a trailing "/" when a lone slash ended it.
std::string render(const ld::Split& s) {
  std::string out;
  for (std::size_t i = 0; i < s.values.size(); ++i) {
    if (i) out += '|';
    out += s.values[i].null ? "<null>" : s.values[i].text;
  }
  if (s.slash) out += " /";
  return out;
}
}  // namespace

TEST(ListDirected, SplitTable) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a b  c", "a|b|c"},
      {"a,,b", "a|<null>|b"},
      {",a", "<null>|a"},
      {"a , b", "a|b"},
      {"a,b,", "a|b"},
      {"a,,", "a|<null>"},
      {"'q r' x", "q r|x"},
      {"'it''s'", "it's"},
      {"\"d q\",z", "d q|z"},
      {"2*xy z", "xy|xy|z"},
      {"3*,a", "<null>|<null>|<null>|a"},
      {"2*'a b'", "a b|a b"},
      {"a / b", "a /"},
      {"a,/", "a /"},
      {"/", " /"},
      {"1/2 3", "1/2|3"},
      {"P1 F1 M1 1/2 A/B", "P1|F1|M1|1/2|A/B"},
      {"x/", "x/"},
      {"12", "12"},
      {"\tA\tB ", "A|B"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(render(ld::split(in)), expected) << "input: " << in;
}

// A reader keeps only the values its fields take: the split stops there, so a repeat count of a
// billion neither loops nor allocates a billion values.
TEST(ListDirected, SplitStopsAtTheValuesWanted) {
  const std::vector<std::tuple<std::string, std::size_t, std::string>> cases = {
      {"999999999*x y", 3, "x|x|x"},
      {"999999999* y", 2, "<null>|<null>"},
      {"a 999999999*'b c'", 2, "a|b c"},
      {"a b c / d", 2, "a|b"},
      {"a 2*b", 5, "a|b|b"},
      {"a b", 0, ""},
  };
  ld::Split out;
  for (const auto& [in, wanted, expected] : cases) {
    ld::split_into(in, out, wanted);
    EXPECT_EQ(render(out), expected) << "input: " << in;
  }
  char a[2], b[2];
  std::vector<fmt::Target> t = {fmt::text_target(a, 2), fmt::text_target(b, 2)};
  EXPECT_EQ(ld::read("999999999*ZZ", t), 0);
  EXPECT_EQ(std::string(a, 2) + std::string(b, 2), "ZZZZ");
}

TEST(ListDirected, ALineKeepsAtMostTheLimitOfValues) {
  const ld::Split huge = ld::split("a 999999999*0 b");
  EXPECT_EQ(huge.values.size(), ld::max_values);
  EXPECT_TRUE(huge.too_many);
  // A limit of three values.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"a 2*b", "a|b|b", false},
      {"a 3*b c", "a|b|b", true},
      {"a,b,c,d", "a|b|c", true},
      {"a,,,", "a|<null>|<null>", false},
  };
  ld::Split out;
  for (const auto& [in, expected, too_many] : cases) {
    ld::split_into(in, out, 3);
    EXPECT_EQ(render(out), expected) << "input: " << in;
    EXPECT_EQ(out.too_many, too_many) << "input: " << in;
  }
}

TEST(ListDirected, ReadAssignsCutsAndLeavesNullsAlone) {
  char a[4], b[4], c[4];
  std::memcpy(a, "old1", 4);
  std::memcpy(b, "old2", 4);
  std::memcpy(c, "old3", 4);
  int32_t n = 5;
  double x = 0;
  std::vector<fmt::Target> t = {fmt::text_target(a, 4), fmt::text_target(b, 4), fmt::text_target(c, 4),
                                fmt::int_target(&n), fmt::real_target(&x)};
  EXPECT_EQ(ld::read("ABCDEFG,,Z 7 1D-3", t), 0);
  EXPECT_EQ(std::string(a, 4), "ABCD");  // a long value keeps its leftmost characters
  EXPECT_EQ(std::string(b, 4), "old2");  // a null leaves the field
  EXPECT_EQ(std::string(c, 4), "Z   ");
  EXPECT_EQ(n, 7);
  EXPECT_DOUBLE_EQ(x, 1e-3);
}

TEST(ListDirected, ReadReportsTooFewValuesAndBadNumbers) {
  int32_t n = 5;
  double x = 2;
  std::vector<fmt::Target> t = {fmt::int_target(&n), fmt::real_target(&x)};
  EXPECT_EQ(ld::read("8", t), -1);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(ld::read("x1 3.5", t), 1);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(x, 3.5);
  EXPECT_EQ(ld::read("9 / 4", t), -1);  // the slash ends the values
  EXPECT_EQ(n, 9);
  EXPECT_EQ(x, 3.5);
  EXPECT_EQ(ld::read("999999999*7", t), 0);  // only the values the fields take are made
  EXPECT_EQ(n, 7);
  EXPECT_EQ(x, 7);
}

// A repeat count of 10^9 used to expand to 10^9 values (minutes and gigabytes) although a reader
// takes a handful of them.
TEST(ListDirected, ALimitEndsTheSplitAndReadSplitsNoMoreThanItsFields) {
  EXPECT_EQ(render(ld::split("a 999999999*b c", 3)), "a|b|b");
  EXPECT_EQ(render(ld::split("999999999*", 2)), "<null>|<null>");
  EXPECT_EQ(render(ld::split("a / b", 2)), "a /");
  EXPECT_EQ(render(ld::split("a b / c", 2)), "a|b /");  // a slash right after the last value kept is seen
  int32_t n = 5;
  double x = 2;
  std::vector<fmt::Target> t = {fmt::int_target(&n), fmt::real_target(&x)};
  EXPECT_EQ(ld::read("7 999999999*", t), 0);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(ld::read("999999999*4", t), 0);  // one repeat fills both fields
  EXPECT_EQ(n, 4);
  EXPECT_EQ(x, 4);
}

// What a save with semicolons or decimal commas makes of a line: a semicolon in a value; a decimal
// comma in a line whose values are separated by blanks; in a line of comma-separated values more
// values than the line takes (a penetrance line may end in one more, its phenotype, unless it and
// the penetrance before it would be one number with a decimal comma).
TEST(ListDirected, SeparatorFaultsOfSemicolonsAndDecimalCommas) {
  const std::string point_fault = " IS WRITTEN WITH A DECIMAL COMMA, WHICH SEPARATES TWO VALUES: WRITE ";
  const auto comma = [&](const std::string& written) {
    std::string point = written;
    point[point.find(',')] = '.';
    return "THE NUMBER " + written + point_fault + point + ".";
  };
  const auto surplus = [](int values, int more, int taken) {
    return "THE LINE HOLDS " + std::to_string(values) + " VALUES SEPARATED BY COMMAS, " + std::to_string(more) +
           " MORE THAN THE " + std::to_string(taken) + " IT TAKES: A DECIMAL COMMA (0,5 FOR 0.5) MAY BE THE CAUSE.";
  };
  const auto semicolon = [](const std::string& value) {
    return "THE VALUE " + value +
           " HOLDS A SEMICOLON, WHICH SEPARATES NO VALUES: SEPARATE VALUES BY BLANKS OR COMMAS, WITH DECIMAL POINTS.";
  };
  struct Case {
    std::string text;
    std::size_t taken;
    std::vector<std::size_t> numbers;
    bool trailing;
    std::string fault;
  };
  const std::vector<std::size_t> bounds{1, 2}, penetrance{4};
  const std::vector<std::size_t> kinship{3, 4, 5, 6, 7, 8};
  const Case cases[] = {
      {"BMI 0 12,5", 3, bounds, false, comma("12,5")},
      {"F1 A D1 1/2 0,5", 5, penetrance, true, comma("0,5")},
      {"F1 A D1 1/2 0,5 A", 5, penetrance, true, comma("0,5")},
      {"X -3,25 1", 3, {1}, false, comma("-3,25")},
      {"BMI 0,5 12", 3, bounds, false, comma("0,5")},
      {"BMI,0,12.5", 3, bounds, false, ""},  // comma-separated: three values as written
      {"BMI,0,12", 3, bounds, false, ""},
      {"BMI, 0, 12", 3, bounds, false, ""},  // commas with blanks are separators
      {"BMI 0 12.5,3", 3, bounds, false, ""},  // 12.5,3 is no decimal number
      {"BMI 0,12.5", 3, bounds, false, ""},    // nor is 0,12.5
      {"BMI 0 '12,5'", 3, bounds, false, ""},  // quoted: one value, refused as no number by its reader
      {"A,B 1 2", 3, {0}, false, ""},          // only the numbers are examined
      {"BMI 0 12, 5", 3, bounds, false, ""},
      {"BMI 0 12,,5", 3, bounds, false, ""},
      // Comma-separated lines with a value too many, wherever the decimal comma stands.
      {"BMI,0,12,5", 3, bounds, false, surplus(4, 1, 3)},
      {"BMI,0,5,12", 3, bounds, false, surplus(4, 1, 3)},
      {"F1,A,A,1,1,1,0,1,0,5", 9, kinship, false, surplus(10, 1, 9)},
      {"1,CHR1,M2,11,0,10,0,12,0", 6, {0, 3, 4, 5}, false, surplus(9, 3, 6)},
      {"BMI,,12,5", 3, bounds, false, surplus(4, 1, 3)},  // an empty lower bound and 12,5
      // A penetrance line ends in a phenotype, unless it and the penetrance make one number.
      {"F1,A,D1,1/2,0,5", 5, penetrance, true, surplus(6, 1, 5)},
      {"F1,A,D1,1/2,1,2,3", 5, penetrance, true, surplus(7, 2, 5)},
      {"F1,A,D1,1/2,0.5,1/2", 5, penetrance, true, ""},
      {"F1,A,D1,1/2,1,A", 5, penetrance, true, ""},
      {"F1 A D1 1/2 0.5 1", 5, penetrance, true, ""},  // blank-separated: the phenotype 1
      {"BMI 0 12 30", 3, bounds, false, ""},          // blank-separated surplus is the reader's
      // Semicolons, whatever separates the other values; in quotes they are no fault.
      {"BMI;10;30,5", 3, bounds, false, semicolon("BMI;10;30")},
      {"BMI 10;5 30", 3, bounds, false, semicolon("10;5")},
      {"F1;A;A;1;1;1;0;1;0,5", 9, kinship, false, semicolon("F1;A;A;1;1;1;0;1;0")},
      {"BMI 10 30 'a;b'", 3, bounds, false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ld::separator_fault(c.text, c.taken, c.numbers, c.trailing), c.fault) << c.text;
}
