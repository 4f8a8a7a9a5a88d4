#include "host/core/field_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "host/core/fortran_format.h"

namespace parlix::field_text {
namespace {

bool overflowed(const std::string& text) { return text.find('*') != std::string::npos; }

std::string fixed_text(double value, int32_t w, int32_t d) {
  return fmt::format("(F" + std::to_string(w) + "." + std::to_string(d) + ")", {value});
}

// "0.dddE+xx" of w - 6 digits takes w characters, one more with a minus sign: the format drops the
// leading zero where it does not fit, and a blank stands before a value that has no sign.
std::string exponent_text(double value, int32_t w) {
  const bool three = fmt::needs_three_exponent_digits(value);
  const std::string digits = std::to_string(w - (three ? 7 : 6)) + (three ? "E3)" : ")");
  return std::signbit(value) ? fmt::format("(E" + std::to_string(w) + "." + digits, {value})
                             : fmt::format("(1X,E" + std::to_string(w - 1) + "." + digits, {value});
}

}  // namespace

std::string fixed_or_exponent_text(double value, int32_t w, int32_t d) {
  std::string text = fixed_text(value, w, d);
  return overflowed(text) ? exponent_text(value, w) : text;
}

std::string fixed_or_exponent_text_keeping_small(double value, int32_t w, int32_t d) {
  std::string text = fixed_text(value, w, d);
  if (overflowed(text)) return exponent_text(value, w);
  if (value == 0.0) return text;
  // The significant digits the fixed form shows: those from its first digit that is not 0.
  const std::size_t first = text.find_first_of("123456789");
  const auto shown = first == std::string::npos
                         ? 0
                         : std::count_if(text.begin() + static_cast<std::ptrdiff_t>(first), text.end(),
                                         [](char c) { return c >= '0' && c <= '9'; });
  return shown < 2 ? exponent_text(value, w) : text;
}

std::string integer_or_wider_text(int64_t value, int32_t w) {
  std::string text = fmt::format("(I" + std::to_string(w) + ")", {value});
  return overflowed(text) ? fmt::format("(1X,I0)", {value}) : text;
}

}  // namespace parlix::field_text
