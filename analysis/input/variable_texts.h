// The texts of quantitative values that the pedigree reader writes back: the stored text of an
// accepted value and the text of the person listing.
#pragma once

#include <cstddef>
#include <string>

namespace parlix::data_readers {

// Width of the stored text of a value (`variable_text` of a person).
inline constexpr std::size_t stored_value_width = 16;

// The stored text of a value: the shortest text that reads back as the same double, in plain or
// exponent form with an upper-case E ("12345.6", "2E-06", "-3", "1E+20"). When even that is wider
// than 16 characters, the text keeps as many significant digits as fit in 16 (rounded to
// nearest), so such a value reads back rounded to those digits.
std::string stored_value_text(double value);

// The text of a value in the person listing, chosen by its magnitude m: "(E10.3)" for m >= 1e4
// and for 1e-14 <= m < 1e-5, else "(F10.4)" from 1e3, "(F10.5)" from 100, "(F10.6)" from 10 and
// "(F10.7)" below 10; blanks removed. A value that does not fit its field gives asterisks.
std::string listing_value_text(double value);

}  // namespace parlix::data_readers
