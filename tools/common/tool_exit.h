// How the tools check their command lines and end.
#pragma once

#include <ostream>
#include <string_view>

#include "tool_text.h"

namespace parlix::tool_common {

// True, after writing `usage` to `to`, when the command line holds fewer than `needed` arguments
// after the program name.
bool lacks_arguments(int argc, int needed, std::string_view usage, std::ostream& to);

// The exit status of a filter: flushes `out`; 1 after writing `fault` to `err`, or "Cannot write to
// the standard output" when `out` failed; else 0.
int filter_exit(const Fault& fault, std::ostream& out, std::ostream& err);

}  // namespace parlix::tool_common
