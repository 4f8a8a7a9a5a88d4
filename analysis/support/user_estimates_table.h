// The table of the estimates of the parameters a user's model declares, which the user-model
// options write to the summary file when the user's user_output leaves it to them.
#pragma once

#include <cstdint>

#include "model/optimize.h"

namespace parlix::analysis_support {

// " ESTIMATES OF THE USER MODEL AFTER <iterations> ITERATIONS" ("1 ITERATION"), a blank line and the heading
// " PARAMETER          ESTIMATE    STANDARD ERROR", then for k = 1..count the row of parameter
// offset + k of the fit: k, its estimate and its standard error written "(1X,I9,2(1X,G17.8))"
// ("(1X,I9,2(1X,G17.8E3))" when an exponent has three digits), or k and "NOT ESTIMABLE" when the
// data do not determine it.
void write_user_estimates(const optimize::FitResult& fit, int32_t offset, int32_t count);

}  // namespace parlix::analysis_support
