// Simes false-discovery control of a ranked list of p-values at several levels.
#pragma once

#include <cstdint>

#include "host/core/farray.h"

namespace parlix::analysis_support {

// Sorted position j holds pvalue(order(j)), order being the permutation that sorts pvalue
// ascending. Position 1 is reserved: never tested, but counted (the caller puts an untested entry
// there, such as a grand mean with p-value 0.0). For each level w = level(l) the positions
// j = 2, 3, ... are walked until the first with m · pvalue(order(j)) > (j - 1) w; when that
// first failure is at j > 2 (or the walk runs past the end at j), count(l) = j - 1 and
// threshold(l) = pvalue(order(j - 1)), else both are 0. The walk stops at the first failing rank.
// threshold and count hold one entry per level.
void simes_fdr(int32_t m, const FArray<int32_t, 1>& order, const FArray<double, 1>& pvalue,
               const FArray<double, 1>& level, FArray<double, 1>& threshold, FArray<int32_t, 1>& count);

}  // namespace parlix::analysis_support
