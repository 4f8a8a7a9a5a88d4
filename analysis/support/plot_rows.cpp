#include "support/plot_rows.h"

#include "host/core/constants.h"
#include "host/core/fortran_format.h"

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

}  // namespace parlix::analysis_support
