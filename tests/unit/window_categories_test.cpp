#include "support/window_categories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using parlix::analysis_support::categorise_rows;

namespace {

struct Case {
  std::string what;
  int32_t width;
  std::vector<int32_t> rows;
  std::vector<int32_t> category;  // expected
  int32_t categories;
};

// Windows of one locus with codes in a narrow range are counted by value, the others sorted: both
// give each row the rank of its row among the distinct rows, and leave the rows in ascending order.
TEST(WindowCategories, RanksTheDistinctRows) {
  const std::vector<Case> cases = {
      {"one locus, codes counted, gaps and ties", 1, {7, 3, 3, 9, 7, 3}, {2, 1, 1, 3, 2, 1}, 3},
      {"one locus, one code", 1, {5, 5, 5}, {1, 1, 1}, 1},
      {"one locus, codes too far apart to count", 1, {1000, 2, 1000, 40}, {3, 1, 3, 2}, 3},
      {"two loci, the first decides first", 2, {2, 1, 1, 9, 2, 1, 1, 3}, {3, 2, 3, 1}, 3},
      {"no rows", 1, {}, {}, 0},
  };
  for (const Case& c : cases) {
    const std::size_t m = c.rows.size() / static_cast<std::size_t>(c.width);
    std::vector<int32_t> order(m, -1);
    std::vector<int32_t> category(m, -1);
    EXPECT_EQ(categorise_rows(c.rows, c.width, order, category), c.categories) << c.what;
    EXPECT_EQ(category, c.category) << c.what;
    std::vector<int32_t> positions = order;
    std::ranges::sort(positions);
    for (std::size_t t = 0; t < m; ++t)
      EXPECT_EQ(positions[t], static_cast<int32_t>(t)) << c.what << ": order holds every row";
    for (std::size_t t = 1; t < m; ++t)
      EXPECT_LE(category[static_cast<std::size_t>(order[t - 1])], category[static_cast<std::size_t>(order[t])])
          << c.what << ": the order is ascending at " << t;
  }
}

}  // namespace
