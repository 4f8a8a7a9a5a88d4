// How the tools check their command lines and end.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "tool_text.h"

namespace parlix::tool_common {

// True, after writing `usage` to `to`, when the command line holds fewer than `needed` arguments
// after the program name.
bool lacks_arguments(int argc, int needed, std::string_view usage, std::ostream& to);

// The fault "The argument "<text>" is one more than <takes>\n" when the command line holds more than
// `taken` arguments after the program name, naming the first surplus one: a file given where the
// tool reads its standard input, say, which would leave the tool waiting on the terminal.
[[nodiscard]] Fault surplus_argument(int argc, char** argv, int taken, std::string_view takes);

// A numeric argument is read whole: "0,9", "3x" or "yes" is no number, never its leading digits,
// and a number outside the range the tool's usage states is no value of the argument either.

// The whole number `text` holds when it lies from `low` to `high`; nothing otherwise.
std::optional<long long> whole_integer_within(std::string_view text, long long low, long long high);

// The argument `text` as a whole number from `low` to `high` in `value`; otherwise the fault
// "The <name> "<text>" is not <range>" (range: "0 or 1", "0, 1 or 2", or "a whole number from
// <low> to <high>").
[[nodiscard]] Fault integer_argument(std::string_view text, std::string_view name, long long low, long long high,
                                     long long& value);

// The argument `text` as a single-precision real from `low` to `high` in `value`; otherwise the
// fault "The <name> "<text>" is not a number from <low> to <high>" (nan and the infinities
// included).
[[nodiscard]] Fault real_argument(std::string_view text, std::string_view name, float low, float high, float& value);

// The exit status of a filter: flushes `out`; 1 after writing `fault` to `err`, or "Cannot write to
// the standard output" when `out` failed; else 0.
int filter_exit(const Fault& fault, std::ostream& out, std::ostream& err);

}  // namespace parlix::tool_common
