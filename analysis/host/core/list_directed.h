// List-directed input: a line split into values separated by blanks or commas.
// - Two commas give a null value, a leading comma a null first value; a null leaves its field as it was.
// - '...' and "..." quote a value (a doubled quote inside stands for one quote).
// - r*value stands for r equal values, r* for r nulls.
// - A '/' ends the values of the line only when it stands alone as a value. A '/' inside an
//   undelimited value is part of it, so a genotype written 1/2 is read whole instead of ending the
//   line and silently leaving the rest of a person's fields blank.
#pragma once

#include <cstdint>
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

struct Split {
  std::vector<Value> values;
  bool slash = false;  // a lone '/' ended the values
};

Split split(std::string_view text);
// Splits into `out`, reusing its storage (for readers that split one line per record). The
// splitting stops once `max_values` values are kept: a reader with that many fields never looks
// further, so a huge repeat count (999999999*x) costs no more than the fields it fills.
void split_into(std::string_view text, Split& out, std::size_t max_values = SIZE_MAX);

// Assigns value k to field k: a text longer than its field keeps its leftmost characters, a
// shorter one is padded; numeric fields are converted. A null or missing value leaves the field.
// Returns 0 when every field got a value or a null, -1 when the values ran out first, and 1 when
// a value for a numeric field is not a number (the later fields are still assigned).
int read(std::string_view text, std::span<fmt::Target> fields);

}  // namespace parlix::ld
