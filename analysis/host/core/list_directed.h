// List-directed input: a line split into values separated by blanks or commas.
// - Two commas give a null value, a leading comma a null first value; a null leaves its field as it was.
// - '...' and "..." quote a value (a doubled quote inside stands for one quote).
// - r*value stands for r equal values, r* for r nulls.
// - A '/' ends the values of the line only when it stands alone as a value. A '/' inside an
//   undelimited value is part of it, so a genotype written 1/2 is read whole instead of ending the
//   line and silently leaving the rest of a person's fields blank.
#pragma once

#include <cstddef>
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

// Both keep at most `limit` values: a reader that takes k values asks for no more, so a repeat
// count of 10^9 costs k values instead of 10^9.
Split split(std::string_view text, std::size_t limit = max_values);
// Splits into `out`, reusing its storage (for readers that split one line per record).
void split_into(std::string_view text, Split& out, std::size_t limit = max_values);

namespace detail {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool ends_value(char c) { return is_blank(c) || c == ','; }

// Reads a quoted value starting at s[i] (the opening quote); i ends after the closing quote.
inline std::string quoted(std::string_view s, std::size_t& i) {
  const char q = s[i++];
  std::string out;
  while (i < s.size()) {
    if (s[i] == q) {
      if (i + 1 < s.size() && s[i + 1] == q) {
        out.push_back(q);
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    out.push_back(s[i++]);
  }
  return out;
}

inline std::string_view undelimited(std::string_view s, std::size_t& i) {
  const std::size_t start = i;
  while (i < s.size() && !ends_value(s[i])) ++i;
  return s.substr(start, i - start);
}

// A repeat count r* at s[i..]: returns r (> 0) and moves i past the '*', or 0 when there is none.
inline long repeat_count(std::string_view s, std::size_t& i) {
  std::size_t j = i;
  long r = 0;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
    if (r < 100000000) r = r * 10 + (s[j] - '0');
    ++j;
  }
  if (j == i || j >= s.size() || s[j] != '*' || r == 0) return 0;
  i = j + 1;
  return r;
}

inline void skip_blanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && is_blank(s[i])) ++i;
}

}  // namespace detail

// Splits s into its values, at most `limit` of them, handing value k to push(k, null, text,
// quoted); a quoted value's text lives only during the call, any other is a view of s. Sets
// `slash` when a lone '/' ended the values and `too_many` when more than `limit` values stand in
// s. Returns the values handed. For readers that take each value straight into its field.
template <typename Push>
std::size_t scan_values(std::string_view s, std::size_t limit, bool& slash, bool& too_many, Push&& push) {
  using namespace detail;
  std::size_t used = 0;
  // False once the line holds more than `limit` values.
  auto add = [&](bool null, std::string_view text, bool is_quoted) {
    if (used == limit) {
      too_many = true;
      return false;
    }
    push(used++, null, text, is_quoted);
    return true;
  };
  slash = false;
  too_many = false;
  std::size_t i = 0;
  skip_blanks(s, i);
  while (i < s.size() && !too_many) {
    if (s[i] == ',') {  // an empty value between separators
      add(true, {}, false);
      ++i;
      skip_blanks(s, i);
      continue;
    }
    if (s[i] == '/' && (i + 1 == s.size() || ends_value(s[i + 1]))) {
      slash = true;
      break;
    }
    const long r = repeat_count(s, i);
    const bool null_repeat = r > 0 && (i >= s.size() || ends_value(s[i]));
    const bool is_quoted = !null_repeat && (s[i] == '\'' || s[i] == '"');
    std::string unquoted;
    std::string_view text;
    if (is_quoted) {
      unquoted = quoted(s, i);
      text = unquoted;
    } else if (!null_repeat) {
      text = undelimited(s, i);
    }
    for (long k = 0; k < (r > 1 ? r : 1L); ++k)
      if (!add(null_repeat, text, is_quoted)) break;
    skip_blanks(s, i);
    if (i < s.size() && s[i] == ',') {
      ++i;
      skip_blanks(s, i);
    }
  }
  return used;
}

// What a line of a file that takes `taken` values of a line (the values `numbers` among them
// numbers) shows of a save that separates values by semicolons or writes numbers with a decimal
// comma, both of which list-directed reading would take for other values (as spreadsheets save
// their cells in some languages): "" when nothing, else the fault for the reader's message, naming
// the text as written:
// - a value holding a semicolon (outside quotes): "BMI;10;30,5" would read as the name BMI;10;30
//   and the value 5;
// - in a line that separates some two values by blanks alone, the first value among `numbers`
//   written with a decimal comma: an integer followed at once by a comma and digits alone, such as
//   0,25, which reads as the two values 0 and 25 ("THE NUMBER 0,25 IS WRITTEN WITH A DECIMAL
//   COMMA, ..."; in a line whose values are all separated by commas, 0,25 is two values as written);
// - in a line whose values are all separated by commas, more values than `taken`, which a decimal
//   comma splitting a number in two may cause ("THE LINE HOLDS 10 VALUES SEPARATED BY COMMAS, 1 MORE
//   THAN THE 9 IT TAKES: ..."). With `trailing_value` the lines may end in one value more that is not
//   read (the person's phenotype that the writer of penetrance files adds): then only when the last
//   value taken, an integer, and the next, digits alone, would be one number with a decimal comma.
std::string separator_fault(std::string_view text, std::size_t taken, std::span<const std::size_t> numbers,
                            bool trailing_value = false);

// Assigns value k to field k: a text longer than its field keeps its leftmost bytes, less a UTF-8
// letter the cut would split, as every reader keeps a name (whole_letters_length); a shorter one is
// padded; numeric fields are converted. A null or missing value leaves the field.
// Returns 0 when every field got a value or a null, -1 when the values ran out first, and 1 when
// a value for a numeric field is not a number (the later fields are still assigned).
int read(std::string_view text, std::span<fmt::Target> fields);

}  // namespace parlix::ld
