#include "support/plot_rows.h"

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/units.h"
#include "support/simes.h"

#include <algorithm>
#include <iterator>

namespace parlix::analysis_support {

void write_plot_header() { fmt::write(plot_unit, "(A)", {plot_header}); }

void write_plot_row(const PlotRow& row) {
  fmt::write(plot_unit, "(A16,',',1X,A8,',',A10,3(',',1X,A),',',1X,A4,6(',',A),2(',',2X,A))",
             {row.name.view(), row.chromosome.view(), row.position.view(), plot_cell(row.pvalue).view(),
              plot_cell(row.effect).view(), plot_cell(row.std_error).view(), row.minor_allele.view(),
              plot_cell(row.frequency).view(), plot_cell(row.hardy_weinberg).view(), plot_cell(row.qq_observed).view(),
              plot_cell(row.qq_expected).view(), plot_cell(row.weight).view(), plot_cell(row.typing_rate).view(),
              row.model.view(), row.group.trim()});
}

void write_set_plot_header() { fmt::write(plot_unit, "(A)", {"Group_Name,      -Log10(P-val), Predictors"}); }

void write_set_plot_row(std::string_view set, std::string_view log_pvalue, std::string_view predictors) {
  fmt::write(plot_unit, "(A16,', ',A11,' , ',A4)", {set, log_pvalue, predictors});
}

void keep_plot_file() {
  io::endfile(plot_unit);
  io::close(plot_unit);
}

void delete_plot_file() {
  io::close(plot_unit, true);
  cfg.plot_file.blank();
}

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
  fmt::write(summary_unit, "(/(A))",
             {heading, " ", "                    P-VALUE     NUMBER OF PASSING",
              "      FDR          THRESHOLD       PREDICTORS", " "});
  for (int32_t l = 1; l <= levels; ++l) {
    const NumberCell cell = value_cell(threshold(l));
    const int64_t passing = count(l) > 0 ? count(l) - 1 : 0;
    fmt::write(summary_unit, "(1X,F10.6,6X,A12,4X,I7)", {level(l), cell.view(), passing});
  }
}

}  // namespace parlix::analysis_support
