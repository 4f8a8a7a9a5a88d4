// List-directed input: a line split into values separated by blanks or commas.
// - Two commas give a null value, a leading comma a null first value; a null leaves its field as it was.
// - '...' and "..." quote a value (a doubled quote inside stands for one quote).
// - r*value stands for r equal values, r* for r nulls.
// - A '/' ends the values of the line only when it stands alone as a value. A '/' inside an
//   undelimited value is part of it, so a genotype written 1/2 is read whole instead of ending the
//   line and silently leaving the rest of a person's fields blank.
#pragma once

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fortran_format.h"

namespace parlix::ld {

struct Value {
  bool null = false;
  std::string text;
};

// The most values a line yields by default. A repeat count such as 1000000000*0 would otherwise
// ask for that many values; real lines stay far below.
inline constexpr std::size_t max_values = 1000000;

struct Split {
  std::vector<Value> values;
  bool slash = false;     // a lone '/' ended the values
  bool too_many = false;  // the line holds more than `limit` values: the first `limit` are kept
};

// The values of a line as views into it, for readers that copy each value straight into its
// field: a quoted value (whose doubled quotes are read as one) is kept in `quoted` instead.
struct ValueView {
  bool null = false;
  std::string_view text;
};
struct Views {
  std::vector<ValueView> values;
  bool slash = false;
  bool too_many = false;
  std::deque<std::string> quoted;
};

// All three keep at most `limit` values: a reader that takes k values asks for no more, so a repeat
// count of 10^9 costs k values instead of 10^9.
Split split(std::string_view text, std::size_t limit = max_values);
// Splits into `out`, reusing its storage (for readers that split one line per record).
void split_into(std::string_view text, Split& out, std::size_t limit = max_values);
// Splits into views of `text` (valid while `text` and `out` stand), reusing `out`'s storage.
void split_views(std::string_view text, Views& out, std::size_t limit = max_values);

// Assigns value k to field k: a text longer than its field keeps its leftmost characters, a
// shorter one is padded; numeric fields are converted. A null or missing value leaves the field.
// Returns 0 when every field got a value or a null, -1 when the values ran out first, and 1 when
// a value for a numeric field is not a number (the later fields are still assigned).
int read(std::string_view text, std::span<fmt::Target> fields);

}  // namespace parlix::ld
