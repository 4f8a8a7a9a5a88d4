// Numbers in fields that they never overflow: the fixed form where it fits, else an exponent form
// of the same width that keeps its letter and starts with a blank or its sign; counts in their
// field, else a blank and all their digits; where asked, the exponent form also for a value that is
// not 0 but would show as 0.
#include "host/core/field_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using parlix::field_text::fixed_or_exponent_text;
using parlix::field_text::fixed_or_exponent_text_keeping_small;
using parlix::field_text::integer_or_wider_text;

TEST(FieldText, FixedWhereItFitsElseAnExponentFormOfTheSameWidth) {
  struct Case {
    double value;
    int32_t w, d;
    const char* text;
  };
  const Case cases[] = {
      {12.5, 10, 4, "   12.5000"},
      {99999.99994, 10, 4, "99999.9999"},  // the widest value that fits
      {-9999.99994, 10, 4, "-9999.9999"},
      {0.0, 9, 4, "   0.0000"},
      {99999.99996, 10, 4, " .1000E+06"},  // rounds past the field
      {123456.0, 10, 4, " .1235E+06"},
      {-12346.0, 10, 4, "-.1235E+05"},
      {-1234.5, 9, 4, "-.123E+04"},
      {1.5e150, 9, 4, " .15E+151"},  // three exponent digits keep the letter
      {-2.7e120, 8, 3, "-.3E+121"},
      {123456.0, 8, 3, " .12E+06"},
      {3.5e10, 17, 6, " .35000000000E+11"},
      {-8.0e16, 16, 8, "-.8000000000E+17"},
  };
  for (const Case& c : cases) {
    const std::string text = fixed_or_exponent_text(c.value, c.w, c.d);
    EXPECT_EQ(text, c.text) << c.value << " in " << c.w << "." << c.d;
    EXPECT_EQ(text.size(), static_cast<std::size_t>(c.w)) << c.value;
  }
}

// A value that is not 0 keeps two significant digits: the exponent form where the fixed form would
// show only zeros or a single digit that is not 0 (1.424E-4 as "0.0001"); 0 itself, and a value
// whose fixed form shows two digits from its first that is not 0 (0.00096 as "0.0010"), keep the
// fixed form.
TEST(FieldText, SmallValuesKeepTwoDigitsWhereAsked) {
  struct Case {
    double value;
    int32_t w, d;
    const char* text;
  };
  const Case cases[] = {
      {4.37e-5, 10, 4, " .4370E-04"},  {-3.0e-6, 10, 4, "-.3000E-05"},  {1.0e-300, 10, 4, " .100E-299"},
      {0.0, 10, 4, "    0.0000"},    {-0.0, 10, 4, "    0.0000"},    {5.0e-5, 10, 4, " .5000E-04"},
      {1.424e-4, 10, 4, " .1424E-03"}, {-5.478e-4, 10, 4, "-.5478E-03"}, {9.4e-4, 10, 4, " .9400E-03"},
      {9.6e-4, 10, 4, "    0.0010"},  {-0.0012, 10, 4, "   -0.0012"},  {3.0911, 10, 4, "    3.0911"},
      {123456.0, 10, 4, " .1235E+06"}, {0.008, 8, 3, " .80E-02"},     {0.012, 8, 3, "   0.012"},
      {0.5, 8, 3, "   0.500"},
  };
  for (const Case& c : cases) {
    const std::string text = fixed_or_exponent_text_keeping_small(c.value, c.w, c.d);
    EXPECT_EQ(text, c.text) << c.value;
    EXPECT_EQ(text.size(), static_cast<std::size_t>(c.w)) << c.value;
  }
  EXPECT_EQ(fixed_or_exponent_text(4.37e-5, 10, 4), "    0.0000");
}

TEST(FieldText, CountsInTheirFieldElseABlankAndAllTheirDigits) {
  struct Case {
    int64_t value;
    int32_t w;
    const char* text;
  };
  const Case cases[] = {
      {7, 4, "   7"}, {9999, 4, "9999"}, {-999, 4, "-999"}, {10000, 4, " 10000"}, {-1000, 4, " -1000"},
      {1234567, 5, " 1234567"},
  };
  for (const Case& c : cases) EXPECT_EQ(integer_or_wider_text(c.value, c.w), c.text) << c.value;
}
