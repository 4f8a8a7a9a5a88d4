#include "host/core/field_text.h"

#include <cmath>
#include <string>

#include "host/core/fortran_format.h"

namespace parlix::field_text {
namespace {

bool overflowed(const std::string& text) { return text.find('*') != std::string::npos; }

}  // namespace

std::string fixed_or_exponent_text(double value, int32_t w, int32_t d) {
  std::string text = fmt::format("(F" + std::to_string(w) + "." + std::to_string(d) + ")", {value});
  if (!overflowed(text)) return text;
  // "0.dddE+xx" of w - 6 digits takes w characters, one more with a minus sign: the format drops
  // the leading zero where it does not fit, and a blank stands before a value that has no sign.
  const bool three = fmt::needs_three_exponent_digits(value);
  const std::string digits = std::to_string(w - (three ? 7 : 6)) + (three ? "E3)" : ")");
  return std::signbit(value) ? fmt::format("(E" + std::to_string(w) + "." + digits, {value})
                             : fmt::format("(1X,E" + std::to_string(w - 1) + "." + digits, {value});
}

std::string integer_or_wider_text(int64_t value, int32_t w) {
  std::string text = fmt::format("(I" + std::to_string(w) + ")", {value});
  return overflowed(text) ? fmt::format("(1X,I0)", {value}) : text;
}

}  // namespace parlix::field_text
