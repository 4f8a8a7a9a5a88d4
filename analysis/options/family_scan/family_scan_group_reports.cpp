/*
 * Writes the results of the group tests to the summary file and, when a plot file is named, to the
 * plot file as well. The table walks the groups through sort_key, so the smallest p-values come
 * first, while the plot rows keep the order in which the groups were tested. Both outputs build
 * names and sizes with the same helpers, and neither changes the test results.
 */
#include "options/family_scan/family_scan_group_reports.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "support/plot_rows.h"
#include "support/report_cells.h"

namespace parlix::family_scan_option {
namespace {

std::string_view group_name(int32_t g) {
  return cfg.snp_binary_files != 0 ? sd.snp_group(g).name.view() : analysis_support::blank_group;
}

// The number of the group's predictors "(I4)", or a blank and all its digits beyond 9999.
std::string size_text(int32_t g) { return field_text::integer_or_wider_text(sd.snp_group(g).size, 4); }

void write_table(const GroupTests& tests, int32_t listed) {
  const int32_t tested = static_cast<int32_t>(tests.group.size());
  // With 4 tested groups, listed = 10 gives 4 rows, listed = 2 gives 2 and listed = 0 still gives
  // 1.
  const int32_t rows = std::max(1, std::min(listed, tested));
  const std::string trait_line =
      msg::cat("   THIS ANALYSIS IS FOR THE QUANTITATIVE TRAIT NAMED: ",
               sd.variable(sd.quantitative_trait(1).variable).name.view());
  fmt::write(summary_unit, "(/(A))", {"              PEDIGREE-BASED ASSOCIATION: BEST GROUP PREDICTORS"});
  fmt::write(summary_unit, "(/(A))", {std::string_view(trait_line)});
  fmt::write(summary_unit, "(/(A,I2))", {"   THIS ANALYSIS WAS PERFORMED USING KERNEL NUMBER ", int64_t{cfg.ibs_kernel}});
  fmt::write(summary_unit, "(/(A))",
             {"  GROUP               GROUP     NUMBER OF", "  NAME               P-VALUE   PREDICTORS",
              "                                IN GROUP ", " "});
  for (int32_t r = 1; r <= rows; ++r) {
    // sort_key counts from 1 but the vectors from 0, so a key of 3 reads element 2 of both group
    // and statistic.
    const std::size_t k = static_cast<std::size_t>(tests.sort_key(r) - 1);
    const int32_t g = tests.group[k];
    const analysis_support::NumberCell p = analysis_support::value_cell(tests.statistic[k].pvalue);
    const std::string size = size_text(g);
    fmt::write(summary_unit, "(1X,A16,1X,A11,2X,A)", {group_name(g), p.view(), std::string_view(size)});
  }
}

void write_plot_rows(const GroupTests& tests) {
  analysis_support::write_set_plot_header();
  for (std::size_t k = 0; k < tests.group.size(); ++k) {
    const int32_t g = tests.group[k];
    const analysis_support::NumberCell log_p = analysis_support::observed_log_cell(tests.statistic[k].pvalue);
    analysis_support::write_set_plot_row(group_name(g), log_p.view(), size_text(g));
  }
  // Has to follow the last row, because it ends and closes the file.
  analysis_support::keep_plot_file();
}

}  // namespace

void write_group_reports(const GroupTests& tests, int32_t listed) {
  write_table(tests, listed);
  if (!cfg.plot_file.is_blank()) write_plot_rows(tests);
}

}  // namespace parlix::family_scan_option
