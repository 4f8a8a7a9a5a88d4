#include "support/user_estimates_table.h"

#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/constants.h"

namespace parlix::analysis_support {

void write_user_estimates(int32_t iterations, const FArray<double, 1>& estimates,
                          const FArray<double, 1>& standard_errors, int32_t offset, int32_t count) {
  msg::write(msg::Route::SummaryOnly,
             {msg::cat(" ESTIMATES OF THE USER MODEL AFTER ", msg::int_text(iterations), " ITERATIONS"), "",
              " PARAMETER          ESTIMATE    STANDARD ERROR"});
  for (int32_t k = 1; k <= count; ++k)
    fmt::write(summary_unit, "(1X,I9,2(1X,G17.8))",
               {int64_t{k}, estimates(offset + k), standard_errors(offset + k)});
}

}  // namespace parlix::analysis_support
