// The marker-order search against the brute-force shortest orders of
// tests/data/marker_order/reference.txt (tests/peers/marker_order_reference.py), and the rules of
// the kept set: distinct orders, their orientation, ties for the worst, two loci, one locus.
#include "support/marker_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_files.h"

using namespace parlix;
using analysis_support::find_candidate_orders;
using analysis_support::reverse_path;
using analysis_support::update_best_orders;

namespace {

struct Kept {
  FArray<double, 1> score;
  FArray<int32_t, 1> tag;
  FArray<int32_t, 2> order;
  Kept(int32_t loci, int32_t k) : score(k), tag(k), order(loci, k) {}
  std::vector<int32_t> column(int32_t i) const {
    std::vector<int32_t> c;
    for (int64_t l = 1; l <= order.size(1); ++l) c.push_back(order(l, i));
    return c;
  }
};

double path_length(const FArray<double, 2>& d, const std::vector<int32_t>& path) {
  double s = 0.0;
  for (std::size_t l = 0; l + 1 < path.size(); ++l) s += d(path[l], path[l + 1]);
  return s;
}

}  // namespace

TEST(MarkerOrder, FindsTheShortestOrderOfEveryMatrix) {
  int cases = 0;
  rng_draws::WichmannHill stream(4321, 8765, 2109);
  testing_support::for_each_keyed_line(
      std::string(PARLIX_TEST_DATA) + "/marker_order/reference.txt", [&](const std::string&, std::istringstream& f) {
        ++cases;
        std::string bar;
        int32_t loci = 0;
        f >> loci >> bar;
        FArray<double, 2> d(loci, loci);
        for (int32_t i = 1; i <= loci; ++i)
          for (int32_t j = 1; j <= loci; ++j) f >> d(i, j);
        double best = 0.0;
        f >> bar >> best;
        SCOPED_TRACE("loci " + std::to_string(loci) + ", case " + std::to_string(cases));
        Kept kept(loci, 4);
        find_candidate_orders(stream, d, kept.score, kept.tag, kept.order);
        double lowest = kept.score(1);
        for (int32_t i = 1; i <= 4; ++i) {
          const std::vector<int32_t> c = kept.column(i);
          std::vector<int32_t> sorted = c;
          std::sort(sorted.begin(), sorted.end());
          for (int32_t l = 1; l <= loci; ++l) EXPECT_EQ(sorted[static_cast<std::size_t>(l - 1)], l);
          EXPECT_LT(c.front(), c.back());
          EXPECT_NEAR(kept.score(i), path_length(d, c), 1e-9);
          lowest = std::min(lowest, kept.score(i));
          // An order the search stored is kept once.
          if (kept.tag(i) == 1) {
            for (int32_t j = 1; j <= 4; ++j) {
              if (j == i) continue;
              EXPECT_NE(kept.column(j), c);
            }
          }
        }
        EXPECT_NEAR(lowest, best, 1e-9);
      });
  EXPECT_EQ(cases, 31);
}

TEST(MarkerOrder, TwoLociAndOne) {
  rng_draws::WichmannHill stream(1, 2, 3);
  FArray<double, 2> d(2, 2);
  d(1, 2) = d(2, 1) = 2.5;
  Kept two(2, 3);
  two.tag.fill(7);
  find_candidate_orders(stream, d, two.score, two.tag, two.order);
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(two.column(i), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(two.score(i), 2.5);
    EXPECT_EQ(two.tag(i), 7);  // nothing was stored
  }
  // One locus: nothing to order, no draw, scores 0, the columns as they were.
  Kept one(1, 2);
  one.order(1, 1) = 9;
  one.score.fill(3.0);
  const std::array<int32_t, 3> before = stream.seeds();
  find_candidate_orders(stream, FArray<double, 2>(1, 1), one.score, one.tag, one.order);
  EXPECT_EQ(stream.seeds(), before);
  EXPECT_EQ(one.score(1), 0.0);
  EXPECT_EQ(one.score(2), 0.0);
  EXPECT_EQ(one.order(1, 1), 9);
}

TEST(MarkerOrder, KeptSetStoresAnOrderOnceAndReplacesTheWorst) {
  Kept kept(3, 3);
  const double scores[] = {9.0, 4.0, 4.0};
  for (int32_t i = 1; i <= 3; ++i) {
    kept.score(i) = scores[i - 1];
    for (int32_t l = 1; l <= 3; ++l)
      kept.order(l, i) = i == 1 ? l : (i == 2 ? std::vector<int>{1, 3, 2}[l - 1] : std::vector<int>{2, 1, 3}[l - 1]);
  }
  double worst = 9.0;
  int32_t worst_index = 1;
  // The same order as column 2, within 1e-6 of its score: nothing changes.
  const std::vector<int32_t> same = {1, 3, 2};
  update_best_orders(kept.score, kept.tag, kept.order, same, 4.0 + 5e-7, worst, 1, worst_index);
  EXPECT_EQ(worst_index, 1);
  EXPECT_EQ(kept.score(1), 9.0);
  // A new order with the same score as the others replaces the worst; of the equal scores that
  // remain, the last column goes next.
  const std::vector<int32_t> other = {3, 1, 2};
  update_best_orders(kept.score, kept.tag, kept.order, other, 4.0, worst, 1, worst_index);
  EXPECT_EQ(kept.column(1), other);
  EXPECT_EQ(kept.tag(1), 1);
  EXPECT_EQ(worst, 4.0);
  EXPECT_EQ(worst_index, 3);
  // A different order within 1e-6 of a kept score is another order and is kept.
  const std::vector<int32_t> third = {2, 3, 1};
  update_best_orders(kept.score, kept.tag, kept.order, third, 4.0 - 5e-7, worst, 1, worst_index);
  EXPECT_EQ(kept.column(3), third);
}

TEST(MarkerOrder, ReversePath) {
  std::vector<int32_t> path = {1, 2, 3, 4, 5, 6};
  reverse_path(path, 5, 2);
  EXPECT_EQ(path, (std::vector<int32_t>{1, 5, 4, 3, 2, 6}));
  reverse_path(path, 6, 1);
  EXPECT_EQ(path, (std::vector<int32_t>{6, 2, 3, 4, 5, 1}));
  reverse_path(path, 3, 3);
  EXPECT_EQ(path, (std::vector<int32_t>{6, 2, 3, 4, 5, 1}));
}
