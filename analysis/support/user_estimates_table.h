// The table of the estimates of the parameters a user's model declares, which the user-model
// options write to the summary file when the user's user_output leaves it to them.
#pragma once

#include <cstdint>

#include "host/core/farray.h"

namespace parlix::analysis_support {

// " ESTIMATES OF THE USER MODEL AFTER <iterations> ITERATIONS", a blank line and the heading
// " PARAMETER          ESTIMATE    STANDARD ERROR", then for k = 1..count the row k,
// estimates(offset + k), standard_errors(offset + k) written "(1X,I9,2(1X,G17.8))".
void write_user_estimates(int32_t iterations, const FArray<double, 1>& estimates,
                          const FArray<double, 1>& standard_errors, int32_t offset, int32_t count);

}  // namespace parlix::analysis_support
