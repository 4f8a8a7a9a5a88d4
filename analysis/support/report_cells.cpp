#include "support/report_cells.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/core/fortran_format.h"
#include "host/core/tools.h"

namespace parlix::analysis_support {

namespace {
// Ten times the smallest normal double: -log10 of it is 306.6526555685888, the largest
// -log10 p-value the reports show.
constexpr double smallest_shown_pvalue = 2.2250738585072014e-307;

// The fixed and exponent forms of the cells of one file, and the exponent form of a value whose
// exponent has three digits (the table's keeps its letter at one digit less).
struct Forms {
  std::string_view fixed;
  std::string_view exponent;
  std::string_view three_digit_exponent;

  std::string_view exponent_of(double value) const {
    return fmt::needs_three_exponent_digits(value) ? three_digit_exponent : exponent;
  }
};
constexpr Forms table_forms{fixed_format, exponent_format, "(E11.4E3) "};
constexpr Forms plot_forms{"(F12.5) ", "(E12.5E3) ", "(E12.5E3) "};

// A fixed text of a table cell, widened to a cell of N characters by leading blanks.
template <std::size_t N>
FixedText<N> fixed_text(std::string_view text) {
  return FixedText<N>(std::string(N - text.size(), ' ') + std::string(text));
}

// A fixed form that does not fit its field prints asterisks; such a value is written in the
// exponent form instead, which fits any value.
template <std::size_t N>
void keep_within_field(double value, std::string_view exponent, FixedText<N>& cell) {
  if (cell.view().find('*') == std::string_view::npos) return;
  tools::write_real_to_string(value, 0.0, exponent, exponent, cell);
}

// Fixed at or above 1e-4 in magnitude (when it fits), else the exponent form.
template <std::size_t N>
FixedText<N> value_text(double value, const Forms& forms) {
  FixedText<N> cell;
  tools::write_real_to_string(value, 1e-4, forms.fixed, forms.exponent_of(value), cell);
  keep_within_field(value, forms.exponent_of(value), cell);
  return cell;
}

// The exponent form at or above 1e4 in magnitude, else fixed (when it fits).
template <std::size_t N>
FixedText<N> log_text(double value, const Forms& forms) {
  FixedText<N> cell;
  tools::write_real_to_string(value, 1e4, forms.exponent_of(value), forms.fixed, cell);
  keep_within_field(value, forms.exponent_of(value), cell);
  return cell;
}

template <std::size_t N>
FixedText<N> observed_log_text(double pvalue, const Forms& forms) {
  if (pvalue < smallest_shown_pvalue) return fixed_text<N>(capped_log_text);
  const double log_p = -std::log10(pvalue);
  if (log_p < 1e-4) return fixed_text<N>(zero_log_text);
  return log_text<N>(log_p, forms);
}

template <std::size_t N>
FixedText<N> number_text(const ReportNumber& number, const Forms& forms) {
  switch (number.kind) {
    case ReportNumber::Kind::value: return value_text<N>(number.number, forms);
    case ReportNumber::Kind::log: return log_text<N>(number.number, forms);
    case ReportNumber::Kind::observed_log: return observed_log_text<N>(number.number, forms);
    case ReportNumber::Kind::blank: return FixedText<N>{};
    case ReportNumber::Kind::none: break;
  }
  return fixed_text<N>(blank_cell);
}

}  // namespace

NumberCell value_cell(double value) { return value_text<NumberCell::length>(value, table_forms); }

NumberCell log_cell(double value) { return log_text<NumberCell::length>(value, table_forms); }

NumberCell observed_log_cell(double pvalue) { return observed_log_text<NumberCell::length>(pvalue, table_forms); }

NumberCell table_cell(const ReportNumber& number) { return number_text<NumberCell::length>(number, table_forms); }

PlotCell plot_cell(const ReportNumber& number) { return number_text<PlotCell::length>(number, plot_forms); }

FixedText<9> short_value_text(double value) {
  FixedText<9> text;
  const std::string_view exponent = fmt::needs_three_exponent_digits(value) ? "(E9.3E3)" : "(E9.3)";
  tools::write_real_to_string(value, 1e-5, "(F9.6)", exponent, text);
  keep_within_field(value, exponent, text);
  return text;
}

std::string_view sentence_text(const NumberCell& cell) {
  const std::string_view t = cell.trim();
  return t.substr(std::min(t.find_first_not_of(' '), t.size()));
}

}  // namespace parlix::analysis_support
