#include "support/window_categories.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace parlix::analysis_support {
namespace {

// Windows of one locus whose codes span a range not much wider than their number: the codes
// counted by value, each category the rank of its code among those present, and the order a
// counting sort leaves (ascending, ties in row order).
int32_t categorise_codes(std::span<const int32_t> codes, int32_t lowest, int32_t highest, std::span<int32_t> order,
                         std::span<int32_t> category) {
  std::vector<int32_t> rank(static_cast<std::size_t>(highest - lowest) + 1, 0);  // a count, then a rank
  std::vector<int32_t> next(rank.size(), 0);  // the next place in order of each code
  for (const int32_t c : codes) ++rank[static_cast<std::size_t>(c - lowest)];
  int32_t k = 0;
  int32_t place = 0;
  for (std::size_t v = 0; v < rank.size(); ++v) {
    if (rank[v] == 0) continue;
    next[v] = place;
    place += rank[v];
    rank[v] = ++k;
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const auto v = static_cast<std::size_t>(codes[i] - lowest);
    category[i] = rank[v];
    order[static_cast<std::size_t>(next[v]++)] = static_cast<int32_t>(i);
  }
  return k;
}

}  // namespace

int32_t categorise_rows(std::span<const int32_t> rows, int32_t width, std::span<int32_t> order,
                        std::span<int32_t> category) {
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t m = w == 0 ? 0 : rows.size() / w;
  if (w == 1 && m > 0) {
    const auto [lowest, highest] = std::ranges::minmax(rows.first(m));
    if (static_cast<int64_t>(highest) - lowest <= 4 * static_cast<int64_t>(m))
      return categorise_codes(rows.first(m), lowest, highest, order, category);
  }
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
