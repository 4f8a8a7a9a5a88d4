/*
 * Prints a user model's fit to the summary file as a heading and one numbered row per parameter.
 */
#include "support/user_estimates_table.h"

#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/constants.h"
#include "model/optimize.h"

namespace parlix::analysis_support {

// Rows count from 1 whatever the offset: with offset 2 and count 3, rows 1 to 3 show entries 3 to
// 5 of the fit.
void write_user_estimates(const optimize::FitResult& fit, int32_t offset, int32_t count) {
  msg::write(msg::Route::SummaryOnly,
             {msg::cat(" ESTIMATES OF THE USER MODEL AFTER ", msg::count_text(fit.iterations, "ITERATION")), "",
              " PARAMETER          ESTIMATE    STANDARD ERROR"});
  for (int32_t k = 1; k <= count; ++k) {
    const double estimate = fit.estimates(offset + k);
    const double error = fit.standard_errors(offset + k);
    // Numbers whose exponent has three digits keep its letter.
    const bool wide = fmt::needs_three_exponent_digits(estimate) || fmt::needs_three_exponent_digits(error);
    // The words take a field 17 wide, like the estimate's, so they end in its column.
    if (fit.estimability.estimable(offset + k))
      fmt::write(summary_unit, wide ? "(1X,I9,2(1X,G17.8E3))" : "(1X,I9,2(1X,G17.8))", {int64_t{k}, estimate, error});
    else
      fmt::write(summary_unit, "(1X,I9,1X,A17)", {int64_t{k}, "NOT ESTIMABLE"});
  }
}

}  // namespace parlix::analysis_support
