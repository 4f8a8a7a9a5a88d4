// Numbers written into fields of a fixed width that they never overflow: the fixed form of a table
// column where the number fits it, and otherwise a form of the number that keeps all of it (the
// format engine fills a field too narrow for its number with asterisks, as Fortran does).
#pragma once

#include <cstdint>
#include <string>

namespace parlix::field_text {

// A value in the fixed form "(Fw.d)" of a table, or, when that form does not fit its w characters,
// in an exponent form of the same width that starts with a blank or a minus sign, so that it never
// runs into the column before it: w - 6 digits without the leading zero (w - 7 when the exponent
// has three digits, which keeps its letter), " .1235E+06" and "-.1235E+06" in ten characters. No
// field is filled with asterisks.
std::string fixed_or_exponent_text(double value, int32_t w, int32_t d);

// The same, and the exponent form also for a value that is not 0 but too small for the d decimals
// of the fixed form to show two of its significant digits (" .4370E-04" where "(F10.4)" shows
// "    0.0000", which would read as a variance held at 0, and " .1424E-03" where it shows
// "    0.0001": the estimates of a trait measured in small units). 0 keeps the fixed form.
std::string fixed_or_exponent_text_keeping_small(double value, int32_t w, int32_t d);

// A count in the form "(Iw)" of a table, or, when it has more digits than that field holds, a blank
// and all of its digits: wider than its column, never asterisks, and apart from the text before it.
std::string integer_or_wider_text(int64_t value, int32_t w);

}  // namespace parlix::field_text
