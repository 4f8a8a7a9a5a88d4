/*
 * Finds, for each level, the longest unbroken run of passing ranks in the ordered p-values.
 */
#include "support/simes.h"

namespace parlix::analysis_support {

void simes_fdr(int32_t m, const FArray<int32_t, 1>& order, const FArray<double, 1>& pvalue,
               const FArray<double, 1>& level, FArray<double, 1>& threshold, FArray<int32_t, 1>& count) {
  const int64_t length = pvalue.size();
  threshold.fill(0.0);
  count.fill(0);
  for (int64_t l = 1; l <= level.size(); ++l) {
    const double w = level(l);
    int64_t j = 2;
    while (j <= length && !(m * pvalue(order(j)) > static_cast<double>(j - 1) * w)) ++j;
    // With m = 4, w = 0.1 and sorted p-values 0, 0.01, 0.04, 0.2, the products 0.04 and 0.16 pass
    // 0.1 and 0.2, then 0.8 exceeds 0.3 at j = 4: count 3, threshold 0.04.
    if (j > 2) {
      threshold(l) = pvalue(order(j - 1));
      count(l) = static_cast<int32_t>(j - 1);
    }
  }
}

}  // namespace parlix::analysis_support
