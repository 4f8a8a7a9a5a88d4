#include "messages.h"

#include <algorithm>

#include "constants.h"

namespace parlix::msg {

void write(Route route, std::span<const fmt::Item> items, std::string_view format) {
  const bool files_open = cfg.output_file_open == 1;
  const bool verbose = cfg.verbose != 0;
  bool to_screen = false;
  bool to_output = false;
  bool to_summary = false;
  switch (route) {
    case Route::Standard:
      to_screen = verbose;
      to_output = true;
      break;
    case Route::OutputOnly:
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
  }
  if (!files_open && (to_output || to_summary)) {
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

}  // namespace parlix::msg
