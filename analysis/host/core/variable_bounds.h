// The bounds of a quantitative variable as the variable file and the definition file give them:
// a text that is blank or the missing-value code means no bound; any other text must be a real,
// whose text is then rewritten in a fixed width so that every report shows bounds alike.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/core/fixed_text.h"

namespace parlix::variable_bounds {

enum class Bound { Absent, Given, Unreadable };

// Converts one bound text (blanks are removed first). Absent: `text` becomes " -INFINITY"
// (lower) or " +INFINITY" (upper) and `value` the most negative or most positive double. Given:
// `value` is the real and `text` holds it in its first 8 characters, written "(F8.0)" when its
// magnitude is at least 10000, "(F8.3)" when at least 1, "(F8.5)" when at least 1e-4 or below
// 1e-14, and "(E8.1)" otherwise. Unreadable: `text` and `value` are left as they were.
Bound convert_bound(std::string_view given, bool upper, FixedText<16>& text, double& value);

// Blanks a bound text that marks an absent bound (after the echo has shown it).
void blank_infinite_bound(FixedText<16>& text);

}  // namespace parlix::variable_bounds
