#include "support/report_cells.h"

#include <algorithm>
#include <cmath>

#include "host/core/tools.h"

namespace parlix::analysis_support {

namespace {
// Ten times the smallest normal double: -log10 of it is 306.6526555685888, the largest
// -log10 p-value the reports show.
constexpr double smallest_shown_pvalue = 2.2250738585072014e-307;
}  // namespace

NumberCell value_cell(double value) {
  NumberCell cell;
  tools::write_real_to_string(value, 1e-4, fixed_format, exponent_format, cell);
  return cell;
}

NumberCell log_cell(double value) {
  NumberCell cell;
  tools::write_real_to_string(value, 1e4, exponent_format, fixed_format, cell);
  return cell;
}

NumberCell observed_log_cell(double pvalue) {
  if (pvalue < smallest_shown_pvalue) return NumberCell(capped_log_text);
  const double log_p = -std::log10(pvalue);
  if (log_p < 1e-4) return NumberCell(zero_log_text);
  return log_cell(log_p);
}

std::string_view sentence_text(const NumberCell& cell) {
  const std::string_view t = cell.trim();
  return t.substr(std::min(t.find_first_not_of(' '), t.size()));
}

}  // namespace parlix::analysis_support
