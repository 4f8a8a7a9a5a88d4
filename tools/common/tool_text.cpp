/*
 * Reads numbers and fields from text and formats values for messages. The whole_ functions share
 * one template that accepts a field only if the number fills it, while leading_integer takes the
 * digits it finds and ignores the rest.
 */
#include "tool_text.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

namespace parlix::tool_common {

namespace {

// The cast is needed because isspace is undefined for negative char values other than EOF.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// from_chars skips no spaces and accepts no leading plus, so one plus is removed first and a field
// with surrounding spaces is refused.
template <class T>
std::optional<T> whole_number(std::string_view field) {
  if (!field.empty() && field.front() == '+') {
    field.remove_prefix(1);
    // Without this test "+-5" would be read as -5 once the plus is gone.
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) return std::nullopt;
  }
  if (field.empty()) return std::nullopt;
  T value{};
  const char* end = field.data() + field.size();
  const auto [ptr, ec] = std::from_chars(field.data(), end, value);
  // Tested before the error code, so trailing text refuses the field even when the number is also
  // out of range.
  if (ptr != end) return std::nullopt;
  if (ec == std::errc()) return value;
  // A real beyond the type's range is a number all the same: it becomes what the C library makes
  // of it (0 or the nearest subnormal below the range, infinity above).
  if constexpr (std::is_floating_point_v<T>) {
    if (ec == std::errc::result_out_of_range) {
      // The C functions need a terminated string, which a view does not guarantee.
      const std::string text(field);
      if constexpr (std::is_same_v<T, float>)
        return std::strtof(text.c_str(), nullptr);
      else
        return std::strtod(text.c_str(), nullptr);
    }
  }
  // An integer beyond the range of its type ends here and gives nothing.
  return std::nullopt;
}

}  // namespace

// Text without digits after the optional sign gives 0, and values beyond int stop at its limits.
int leading_integer(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // The cap keeps the next multiplication from overflowing, however many digits follow. It is
    // one above INT_MAX so that -2147483648 can still be reached; the positive 2147483648 becomes
    // INT_MAX below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

std::optional<long long> whole_integer(std::string_view field) { return whole_number<long long>(field); }
std::optional<float> whole_float(std::string_view field) { return whole_number<float>(field); }
std::optional<double> whole_double(std::string_view field) { return whole_number<double>(field); }

void append_real(std::string& out, float value) {
  char buffer[32];
  // Six significant digits keep the rounding of single precision out of the text: 0.1f gives 0.1,
  // not 0.100000001.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  out.append(buffer, result.ptr);
}

// The fields are views into the caller's text and are valid only while that text lives unchanged.
void split_fields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    // After trailing spaces the start is already the end of the line, and no empty field is added.
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
}

std::string at_line(std::string_view source, long long line, std::string_view what) {
  return std::string(source) + ", line " + std::to_string(line) + ": " + std::string(what) + "\n";
}

// GCC 12 takes the concatenation of a text and a temporary string for an overlapping copy
// (-Wrestrict, GCC bug 105651).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace parlix::tool_common
