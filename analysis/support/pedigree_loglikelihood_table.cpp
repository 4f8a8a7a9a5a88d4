#include "support/pedigree_loglikelihood_table.h"

#include <cmath>
#include <string>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/units.h"

namespace parlix::analysis_support {
namespace {

// A log-likelihood as the table shows it: one that rounds to 0 at its ten decimals (an untyped
// pedigree's, -0.0 or a rounding error below 0) is 0, without a minus sign.
double shown(double loglikelihood) { return std::abs(loglikelihood) < 0.5e-10 ? 0.0 : loglikelihood; }

}  // namespace

void write_pedigree_loglikelihoods(std::string_view heading, const std::vector<double>& per_pedigree, double total) {
  msg::write(msg::Route::SummaryOnly, {std::string(heading), "", " PEDIGREE            LOG-LIKELIHOOD"});
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const pedigree_summary_type& summary = sd.pedigree_summary(p);
    if (summary.status == "PEELING_ENGINE")
      fmt::write(summary_unit, "(1X,A8,F26.10)",
                 {summary.name.view(), shown(per_pedigree[static_cast<std::size_t>(p - 1)])});
    else
      fmt::write(summary_unit, "(1X,A8,A26)", {summary.name.view(), std::string_view("SKIPPED")});
  }
  fmt::write(summary_unit, "(/1X,A8,F26.10)", {std::string_view("TOTAL   "), shown(total)});
}

}  // namespace parlix::analysis_support
