/*
 * Writes the summary table row by row, choosing between a number and SKIPPED by each pedigree's
 * status; the closing total is the caller's figure and is not summed from the rows.
 */
#include "support/pedigree_loglikelihood_table.h"

#include <string>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/units.h"

namespace parlix::analysis_support {
// per_pedigree must reach index p - 1 for each pedigree p that was peeled; entries of skipped
// pedigrees are not read.
void write_pedigree_loglikelihoods(std::string_view heading, const std::vector<double>& per_pedigree, double total) {
  msg::write(msg::Route::SummaryOnly, {std::string(heading), "", " PEDIGREE            LOG-LIKELIHOOD"});
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const pedigree_summary_type& summary = sd.pedigree_summary(p);
    if (summary.status == "PEELING_ENGINE")
      fmt::write(summary_unit, "(1X,A8,F26.10)",
                 {summary.name.view(), per_pedigree[static_cast<std::size_t>(p - 1)]});
    else
      fmt::write(summary_unit, "(1X,A8,A26)", {summary.name.view(), std::string_view("SKIPPED")});
  }
  fmt::write(summary_unit, "(/1X,A8,F26.10)", {std::string_view("TOTAL   "), total});
}

}  // namespace parlix::analysis_support
