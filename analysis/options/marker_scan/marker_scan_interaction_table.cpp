/*
 * Builds the heading and the text rows of the lasso interaction table. The heading goes straight
 * to the summary unit, while a row is only returned as a string, so the caller chooses the order
 * and writes it.
 */
#include "options/marker_scan/marker_scan_interaction_table.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "support/report_cells.h"

namespace parlix::marker_scan_option {

namespace {
using analysis_support::blank_cell;
using analysis_support::NumberCell;
using analysis_support::value_cell;

constexpr double loot_display_bound = 0.99999999;
// The colon ends the row when the names run out, so no separator blanks follow the last one.
constexpr std::string_view row_format = "(5X,A,2X,A,2X,A,6X,100(A:,2X))";
}  // namespace

void write_interaction_heading(int32_t linear_model) {
  const std::string_view title = linear_model == 1
                                     ? "      ORDINARY REGRESSION: BEST LASSO INTERACTION PREDICTORS"
                                     : "      LOGISTIC REGRESSION: BEST LASSO INTERACTION PREDICTORS";
  fmt::write(summary_unit, "(/(A))",
             {std::string_view(" "), title, std::string_view(" "),
              std::string_view("       MEMBERS    LEAVE-ONE-OUT     EFFECT      INTERACTION"),
              std::string_view("       P-VALUE        INDEX        ESTIMATE       MEMBERS  "), std::string_view(" ")});
}

std::string interaction_row(const interaction_term_type& term, double loot, double estimate, bool full_fit_failed) {
  // The grand mean and a failed likelihood-ratio fit carry -1 and an untestable term 2.0; all fall
  // outside this range and print blank.
  const bool pvalue_shown = term.pvalue > 0.0 && term.pvalue <= 1.0;
  const NumberCell pvalue_cell = pvalue_shown ? value_cell(term.pvalue) : NumberCell(blank_cell);
  const NumberCell loot_cell =
      full_fit_failed || std::abs(loot) > loot_display_bound ? NumberCell(blank_cell) : value_cell(loot);
  // With loot -0.5 the index is still printed but the estimate is blank.
  const NumberCell estimate_cell =
      full_fit_failed || !pvalue_shown || loot < 0.0 ? NumberCell(blank_cell) : value_cell(estimate);
  std::vector<fmt::Item> items{pvalue_cell.view(), loot_cell.view(), estimate_cell.view()};
  // Padding all names but the last keeps the member columns aligned from row to row.
  for (int32_t i = 1; i <= term.order; ++i) {
    const FixedText<16>& name = term.member_name(i);
    items.emplace_back(i < term.order ? name.view() : name.trim());
  }
  return fmt::format(row_format, items);
}

}  // namespace parlix::marker_scan_option
