/*
 * Turns a route into up to three destinations (terminal, output file, summary file) and formats
 * the same items anew for each one chosen. The span overload of write does the work and the list
 * overload forwards to it: flags are set from the route, then redirected while the files are
 * closed, and only then is anything written. The text helpers build pieces of messages, count_text
 * taking its number from int_text.
 */
#include "messages.h"

#include <algorithm>
#include <variant>

#include "constants.h"

namespace parlix::msg {
namespace {

// An error or a warning: a message whose first line begins with one of the two heads.
bool error_or_warning(std::span<const fmt::Item> items) {
  if (items.empty()) return false;
  // A first item that holds anything but a string_view, such as a number, is not taken for a head.
  const auto* first = std::get_if<std::string_view>(&items.front());
  if (first == nullptr) return false;
  const auto begins_with_head = [first](std::string_view head) {
    // Trailing blanks of the head are left out of the comparison, so a first line that ends right
    // after the stars still counts.
    const std::string_view stem = head.substr(0, head.find_last_not_of(' ') + 1);
    return first->starts_with(stem);
  };
  return begins_with_head(error_head) || begins_with_head(warning_head);
}

}  // namespace

void write(Route route, std::span<const fmt::Item> items, std::string_view format) {
  const bool files_open = cfg.output_file_open == 1;
  const bool verbose = cfg.verbose != 0;
  bool to_screen = false;
  bool to_output = false;
  bool to_summary = false;
  // Errors and warnings reach the terminal under verbose whatever route the caller named for
  // them: only listings and tables stay in the output file alone.
  if (route == Route::OutputOnly && error_or_warning(items)) route = Route::Standard;
  switch (route) {
    case Route::Standard:
      to_screen = verbose;
      to_output = true;
      break;
    case Route::OutputOnly:
    case Route::OutputCopy:
      to_output = true;
      break;
    case Route::SummaryOnly:
      to_summary = true;
      break;
    case Route::ScreenOnly:
      to_screen = true;
      break;
    case Route::ScreenIfVerbose:
      to_screen = verbose;
      break;
    case Route::StandardAndSummary:
      to_screen = verbose;
      to_output = true;
      to_summary = true;
      break;
    case Route::Notice:
      to_screen = true;
      to_output = true;
      break;
  }
  if (!files_open && (to_output || to_summary)) {
    // One flag replaces both files, so a StandardAndSummary message appears on the terminal once,
    // not twice.
    to_screen = true;
    to_output = to_summary = false;
  }
  if (to_screen) fmt::write(screen_unit, format, items);
  if (to_output) fmt::write(output_unit, format, items);
  if (to_summary) fmt::write(summary_unit, format, items);
}

void write(Route route, std::initializer_list<fmt::Item> items, std::string_view format) {
  write(route, std::span<const fmt::Item>(items.begin(), items.size()), format);
}

std::string int_text(int64_t value, std::string_view format) {
  std::string s = fmt::format(format, {fmt::Item(value)});
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

std::string count_text(int64_t count, std::string_view noun) {
  return cat(int_text(count), " ", noun, count == 1 ? "" : "S");
}

std::string list_text(const std::vector<std::string>& names) {
  std::string text;
  // The test for the first name comes first: a single name is also the last and must get no AND.
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " AND " : ", ") + names[i];
  return text;
}

}  // namespace parlix::msg
