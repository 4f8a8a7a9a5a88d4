/*
 * Hands message lines to msg::write by route; stop_with only sets a flag, so its caller must still
 * return.
 */
#include "options/marker_scan_messages.h"

#include <vector>

#include "host/core/constants.h"

namespace parlix::marker_scan_option {

void stop_with(std::initializer_list<fmt::Item> lines) {
  msg::write(msg::Route::Standard, lines);
  cfg.stop_program = 1;
}

void warn_with_summary_copy(std::initializer_list<fmt::Item> lines) {
  // An initializer_list cannot grow, so the extra screen line needs a copy.
  std::vector<fmt::Item> screen(lines);
  screen.emplace_back(std::string_view(" "));
  msg::write(msg::Route::ScreenIfVerbose, screen);
  msg::write(msg::Route::OutputOnly, lines);
  msg::write(msg::Route::SummaryOnly, lines);
}

}  // namespace parlix::marker_scan_option
