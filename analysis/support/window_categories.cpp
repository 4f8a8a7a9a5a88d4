#include "support/window_categories.h"

#include <algorithm>
#include <numeric>

namespace parlix::analysis_support {

int32_t categorise_rows(std::span<const int32_t> rows, int32_t width, std::span<int32_t> order,
                        std::span<int32_t> category) {
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t m = w == 0 ? 0 : rows.size() / w;
  const std::span<int32_t> sorted = order.first(m);
  std::iota(sorted.begin(), sorted.end(), 0);
  auto row = [&](int32_t i) { return rows.subspan(static_cast<std::size_t>(i) * w, w); };
  std::sort(sorted.begin(), sorted.end(), [&](int32_t a, int32_t b) {
    const auto ra = row(a);
    const auto rb = row(b);
    return std::lexicographical_compare(ra.begin(), ra.end(), rb.begin(), rb.end());
  });
  int32_t k = 0;
  for (std::size_t t = 0; t < m; ++t) {
    if (t == 0 || !std::ranges::equal(row(sorted[t]), row(sorted[t - 1]))) ++k;
    category[static_cast<std::size_t>(sorted[t])] = k;
  }
  return k;
}

}  // namespace parlix::analysis_support
