/*
 * Lays out association results as comma-separated plot rows, as summary table rows and as a
 * false-discovery table. Single-predictor plot rows go through plot_row_out, whose callback either
 * writes the record to the plot unit or formats it into a caller's text, so both routes share one
 * layout. The plot unit must already be open: the header goes first, then the rows, then either
 * keep_plot_file or delete_plot_file, since both close the unit.
 */
#include "support/plot_rows.h"

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/units.h"
#include "support/simes.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

namespace parlix::analysis_support {

void write_plot_header() { fmt::write(plot_unit, "(A)", {plot_header}); }

namespace {

// The row's items for its format, handed to out(format, items) while its number cells live.
template <typename Output>
int plot_row_out(const PlotRow& row, Output&& out) {
  // The items below are views into these cells, so each cell needs a name that outlives the array;
  // a temporary would be gone before out runs.
  const auto pvalue = plot_cell(row.pvalue);
  const auto effect = plot_cell(row.effect);
  const auto std_error = plot_cell(row.std_error);
  const auto frequency = plot_cell(row.frequency);
  const auto hardy_weinberg = plot_cell(row.hardy_weinberg);
  const auto qq_observed = plot_cell(row.qq_observed);
  const auto qq_expected = plot_cell(row.qq_expected);
  const auto weight = plot_cell(row.weight);
  const auto typing_rate = plot_cell(row.typing_rate);
  const fmt::Item items[] = {row.name.view(),      row.chromosome.view(),  row.position.view(), pvalue.view(),
                             effect.view(),        std_error.view(),       row.minor_allele.view(),
                             frequency.view(),     hardy_weinberg.view(),  qq_observed.view(),  qq_expected.view(),
                             weight.view(),        typing_rate.view(),     row.model.view(),    row.group.trim()};
  // With 12-character number cells the fixed part is 37 + 3 x 14 + 6 + 6 x 13 + 8 + 3 = 174
  // characters. The trimmed group stands last because its length varies.
  return out("(A16,',',1X,A8,',',A10,3(',',1X,A),',',1X,A4,6(',',A),2(',',2X,A))", std::span<const fmt::Item>(items));
}

}  // namespace

void write_plot_row(const PlotRow& row) {
  plot_row_out(row, [](std::string_view format, std::span<const fmt::Item> items) {
    return fmt::write(plot_unit, format, items);
  });
}

void append_plot_row(const PlotRow& row, std::string& text) {
  // One buffer per thread, so threads formatting rows at the same time do not share it; each still
  // needs its own `text`.
  thread_local std::string record;
  plot_row_out(row, [&](std::string_view format, std::span<const fmt::Item> items) {
    return fmt::format_records(format, items, record);
  });
  text.append(record).push_back('\n');
}

void write_set_plot_header() { fmt::write(plot_unit, "(A)", {"Group_Name,      -Log10(P-val), Predictors"}); }

void write_set_plot_row(std::string_view set, std::string_view log_pvalue, std::string_view predictors) {
  fmt::write(plot_unit, "(A16,', ',A11,' , ',A)", {set, log_pvalue, predictors});
}

void keep_plot_file() {
  io::endfile(plot_unit);
  io::close(plot_unit);
}

void delete_plot_file() {
  io::close(plot_unit, true);
}

// The unnamed cells live until the whole write call ends, so their views stay valid here. The
// weight and the expected QQ value are not printed.
void write_table_row(const PlotRow& row) {
  fmt::write(summary_unit, predictor_row_format,
             {row.name.view(), row.chromosome.view(), row.position.view(), table_cell(row.pvalue).view(),
              table_cell(row.qq_observed).view(), table_cell(row.effect).view(), table_cell(row.std_error).view(),
              row.minor_allele.view(), table_cell(row.frequency).view(), table_cell(row.hardy_weinberg).view(),
              table_cell(row.typing_rate).view(), row.model.view(), row.group.trim()});
}

void write_false_discovery_table(std::string_view heading, int32_t m, const FArray<int32_t, 1>& order,
                                 const FArray<double, 1>& pvalue) {
  constexpr int32_t levels = std::size(fdr_levels);
  FArray<double, 1> level(levels);
  FArray<double, 1> threshold(levels);
  FArray<int32_t, 1> count(levels);
  std::copy(std::begin(fdr_levels), std::end(fdr_levels), level.begin());
  simes_fdr(m, order, pvalue, level, threshold, count);
  // The slash gives one blank line; the inner (A) then repeats, putting each item on its own line.
  fmt::write(summary_unit, "(/(A))",
             {heading, " ", "                    P-VALUE     NUMBER OF PASSING",
              "      FDR          THRESHOLD       PREDICTORS", " "});
  for (int32_t l = 1; l <= levels; ++l) {
    const NumberCell cell = value_cell(threshold(l));
    // Takes off the untested entry at position 1: a count of 5 prints 4, and 0 stays 0 instead of
    // becoming -1.
    const int64_t passing = count(l) > 0 ? count(l) - 1 : 0;
    fmt::write(summary_unit, "(1X,F10.6,6X,A12,4X,I7)", {level(l), cell.view(), passing});
  }
}

}  // namespace parlix::analysis_support
