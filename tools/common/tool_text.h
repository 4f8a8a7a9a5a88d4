// Reading and writing of numbers and text lines shared by the four stand-alone genotype tools.
// Standard library only: the tools do not link the analysis program's library.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlix::tool_common {

// What a step that can fail hands back: nothing when it succeeded, else the message to print
// (ending with its line end).
using Fault = std::optional<std::string>;

// The leading integer of a text: leading blanks, an optional sign and the digits that follow.
// Text that does not start with a number reads as 0; a number beyond the int range stops at the
// nearest int. (Command-line arguments are read whole: tool_exit.h.)
int leading_integer(std::string_view text);

// A whole field read as a number: nothing when any character of it is not part of the number, or
// for an integer beyond the range of long long; a real beyond the range of its type reads as 0 (or
// a subnormal) below and as infinity above. A leading '+' is allowed.
std::optional<long long> whole_integer(std::string_view field);
std::optional<float> whole_float(std::string_view field);
std::optional<double> whole_double(std::string_view field);

// Appends `value` the way the standard streams write a real by default: six significant digits,
// trailing zeros dropped, exponent notation only when the decimal exponent is below -4 or at
// least 6.
void append_real(std::string& out, float value);

// The fields of a line separated by white space (blanks, tabs, carriage returns).
void split_fields(std::string_view line, std::vector<std::string_view>& fields);

// Calls `row(number, line, fields)` for each line of `in`, numbered from 1, with the line's
// fields (split_fields); a last line without a line end counts too. Stops at the first fault that
// `row` returns and hands it back.
template <class Row>
Fault for_each_line(std::istream& in, Row&& row) {
  std::string line;
  std::vector<std::string_view> fields;
  long long number = 0;
  while (std::getline(in, line)) {
    split_fields(line, fields);
    if (Fault fault = row(++number, std::string_view(line), fields)) return fault;
  }
  return std::nullopt;
}

// A message about line `line` (counted from 1) of `source`: "<source>, line <line>: <what>\n".
std::string at_line(std::string_view source, long long line, std::string_view what);

// `text` in double quotes, for messages that show a field as it was read.
std::string quoted(std::string_view text);

}  // namespace parlix::tool_common
