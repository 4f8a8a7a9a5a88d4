/*
 * Turns the text of one bound into a number and a display text: blanks are removed, an empty or
 * missing-value text takes the infinity branch, and the rest is converted and rewritten.
 */
#include "host/core/variable_bounds.h"

#include <cmath>
#include <limits>
#include <string>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/tools.h"

namespace parlix::variable_bounds {

Bound convert_bound(std::string_view given, bool upper, FixedText<16>& text, double& value) {
  std::string t(given);
  tools::remove_blanks(t);
  if (text_equal(t, "") || text_equal(t, cfg.missing_quantitative_value.view())) {
    text = upper ? " +INFINITY" : " -INFINITY";
    value = upper ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    return Bound::Absent;
  }
  int32_t error = 0;
  double x = 0.0;
  tools::convert_string_to_real(error, std::string_view{}, t, x);
  if (error != 0) return Bound::Unreadable;
  value = x;
  const double a = std::fabs(x);
  const char* format = "(E8.1)";
  if (a >= 10000.0)
    format = "(F8.0)";
  else if (a >= 1.0)
    format = "(F8.3)";
  else if (a >= 1.0e-4 || a < 1.0e-14)
    format = "(F8.5)";
  // The write fills 8 of the 16 characters, so the old text is cleared first; 2.5 becomes "
  // 2.500" and 0 becomes " 0.00000".
  text.blank();
  fmt::write_internal(format, {fmt::Item(x)}, text.data(), 8);
  return Bound::Given;
}

void blank_infinite_bound(FixedText<16>& text) {
  if (text == " -INFINITY" || text == " +INFINITY") text.blank();
}

}  // namespace parlix::variable_bounds
