/*
 * Turns a double into text by two independent functions, one that gives up digits only when the
 * shortest text exceeds 16 characters and one that picks a ten-column format by magnitude.
 */
#include "input/variable_texts.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "host/core/fortran_format.h"
#include "host/core/tools.h"

namespace parlix::data_readers {
namespace {

std::string upper_exponent(const char* first, const char* last) {
  std::string s(first, last);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

}  // namespace

std::string stored_value_text(double value) {
  const std::string shortest = fmt::shortest_real_text(value, fmt::ShortestForm::Compact);
  if (shortest.size() <= stored_value_width) return shortest;
  // Too wide: the most significant digits that fit. One digit always fits ("-1E-300").
  char buffer[64];
  // Each pass rounds the value itself, not the previous text, so rounding errors do not add up;
  // -1.2345678912345678E-300 ends as -1.23456789E-300, with 9 digits.
  for (int digits = std::numeric_limits<double>::max_digits10;; --digits) {
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    if (digits == 1 || static_cast<std::size_t>(r.ptr - buffer) <= stored_value_width)
      return upper_exponent(buffer, r.ptr);
  }
}

std::string listing_value_text(double value) {
  const double m = std::fabs(value);
  std::string_view format = "(F10.7)";
  // Below 1E-5 the F10.7 form would keep only about two digits, so 0.0000012 is written 0.120E-05;
  // zero and magnitudes under 1E-14 stay with F10.7.
  if (m >= 1.0e4 || (m >= 1.0e-14 && m < 1.0e-5))
    format = "(E10.3)";
  else if (m >= 1.0e3)
    format = "(F10.4)";
  else if (m >= 1.0e2)
    format = "(F10.5)";
  else if (m >= 1.0e1)
    format = "(F10.6)";
  std::string text = fmt::format(format, {value});
  tools::remove_blanks(text);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace parlix::data_readers
