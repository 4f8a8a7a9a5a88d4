/*
 * Checks simes_fdr, which walks the p-values in sorted order and, for each level, gives the number
 * of positions that pass and the p-value of the last one. Position 1 is reserved and counts only
 * once position 2 passes; the walk ends at the first failure. The outputs are filled with 9
 * beforehand, so a result of 0 must come from the call.
 */
#include "support/simes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

using namespace parlix;
using namespace parlix::analysis_support;

namespace {

template <typename T>
FArray<T, 1> vec(std::initializer_list<T> v) {
  FArray<T, 1> a(static_cast<int64_t>(v.size()));
  int64_t i = 0;
  for (T e : v) a(++i) = e;
  return a;
}

TEST(SimesFdr, StepsDownFromRankOne) {
  // Stored unsorted; sorted by order: 0.0 (the reserved position), 0.001, 0.01, 0.03, 0.04.
  const FArray<int32_t, 1> order = vec<int32_t>({2, 4, 5, 1, 3});
  // order(j) is the index of the j-th smallest p-value: order(2) = 4 leads to pvalue(4) = 0.001.
  const FArray<double, 1> pvalue = vec<double>({0.03, 0.0, 0.04, 0.001, 0.01});
  struct Case {
    const char* what;
    double level;
    int32_t count;
    double threshold;
  };
  // With m = 4, position j passes while 4 p(j) <= (j - 1) level.
  const std::vector<Case> cases = {
      {"every position passes", 0.05, 5, 0.04},
      // Positions 2 and 3 pass (4 x 0.01 equals 2 x 0.02 exactly), 4 fails.
      {"positions 2 and 3 pass", 0.02, 3, 0.01},
      {"position 2 fails", 0.001, 0, 0.0},
  };
  FArray<double, 1> level(static_cast<int64_t>(cases.size()));
  for (std::size_t l = 0; l < cases.size(); ++l) level(static_cast<int64_t>(l) + 1) = cases[l].level;
  FArray<double, 1> threshold(level.size());
  FArray<int32_t, 1> count(level.size());
  threshold = 9.0;
  count = 9;
  // At level 0.05 the last comparison is 4 x 0.04 = 0.16 against 4 x 0.05 = 0.2, so all five
  // positions count, the reserved one included.
  simes_fdr(4, order, pvalue, level, threshold, count);
  for (std::size_t l = 0; l < cases.size(); ++l) {
    EXPECT_EQ(count(static_cast<int64_t>(l) + 1), cases[l].count) << cases[l].what;
    EXPECT_EQ(threshold(static_cast<int64_t>(l) + 1), cases[l].threshold) << cases[l].what;
  }
}

TEST(SimesFdr, StopsAtTheFirstFailureAndNeedsTwoPositions) {
  struct Case {
    const char* what;
    FArray<int32_t, 1> order;
    FArray<double, 1> pvalue;
  };
  const std::vector<Case> cases = {
      // Position 2 fails (2 x 0.02 > 0.03); position 3 would pass (2 x 0.021 <= 0.06) but is never reached.
      {"later rank would pass", vec<int32_t>({1, 2, 3}), vec<double>({0.0, 0.02, 0.021})},
      {"length 1", vec<int32_t>({1}), vec<double>({0.0})},
  };
  for (const Case& c : cases) {
    const FArray<double, 1> level = vec<double>({0.03, 0.5});
    FArray<double, 1> threshold(2);
    FArray<int32_t, 1> count(2);
    threshold = 9.0;
    count = 9;
    simes_fdr(2, c.order, c.pvalue, level, threshold, count);
    EXPECT_EQ(count(1), 0) << c.what;
    EXPECT_EQ(threshold(1), 0.0) << c.what;
    // With three positions the level 0.5 does pass, 2 x 0.02 = 0.04 being below it, so the second
    // level is checked only for length 1.
    if (c.pvalue.size() == 1) {
      EXPECT_EQ(count(2), 0) << c.what;
      EXPECT_EQ(threshold(2), 0.0) << c.what;
    }
  }
}

}  // namespace
