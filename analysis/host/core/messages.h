// The message writer. Messages are upper case and written, by default, with the layout "(/(A))":
// a blank line, then one line per item. Errors begin " *** ERROR *** ", warnings
// " *** WARNING *** ", and a fatal error ends with " PARLIX TERMINATED!".
//
// Routing: a standard message goes to the terminal when `verbose` is set, then always to the
// output file. An error or a warning (its first item begins with the error or warning head) sent
// to the output file alone takes the standard route: under `verbose` every error and warning
// reaches the terminal. Until the output file is open, everything that would reach the output or summary
// file goes to the terminal instead, so early errors are never lost. The writer only formats and
// routes; it never stops the run.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fortran_format.h"

namespace parlix::msg {

enum class Route {
  Standard,            // terminal when verbose != 0, then the output file
  OutputOnly,          // the output file only (an error or warning: as Standard)
  OutputCopy,          // the output file only: the file's copy of an error or warning that the
                       // caller shows on the terminal in a layout of its own (ScreenIfVerbose)
  SummaryOnly,         // the summary file only
  ScreenOnly,          // the terminal only
  ScreenIfVerbose,     // the terminal when verbose != 0
  StandardAndSummary,  // as Standard, and also the summary file
  Notice,              // the terminal whatever verbose says, then the output file: what a run
                       // tells the user even in a quiet run (a warning the user must see)
};

inline constexpr std::string_view error_head = " *** ERROR *** ";
inline constexpr std::string_view warning_head = " *** WARNING *** ";
inline constexpr std::string_view terminated = " PARLIX TERMINATED!";

void write(Route route, std::initializer_list<fmt::Item> items, std::string_view format = "(/(A))");
void write(Route route, std::span<const fmt::Item> items, std::string_view format = "(/(A))");

// Concatenates texts and numbers into one message item.
template <typename... Parts>
std::string cat(const Parts&... parts) {
  std::string s;
  (s.append(std::string_view(parts)), ...);
  return s;
}

// An integer written with the given format, blanks removed (" LINE " + int_text(12) gives " LINE 12").
std::string int_text(int64_t value, std::string_view format = "(I16)");

// A count with its noun, the noun in the plural ("S" added) unless the count is 1:
// count_text(1, "ITERATION") gives "1 ITERATION", count_text(3, "ITERATION") "3 ITERATIONS".
std::string count_text(int64_t count, std::string_view noun);

// Names joined as a sentence lists them: "A", "A AND B", "A, B AND C".
std::string list_text(const std::vector<std::string>& names);

}  // namespace parlix::msg
