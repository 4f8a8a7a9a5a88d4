// The exact-test statistics against tests/data/exact_tests/reference.txt
// (tests/peers/exact_tests_reference.py: scipy's hypergeometric moments and chi-square, balls in
// boxes by enumeration of every composition and by 10^6 multinomial draws), and the label
// statistics on small cases worked by hand.
#include "support/exact_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_files.h"

using namespace parlix;
using namespace parlix::analysis_support;

namespace {

template <std::size_t N>
std::vector<FixedText<N>> texts(std::initializer_list<const char*> list) {
  return std::vector<FixedText<N>>(list.begin(), list.end());
}

const std::string reference = std::string(PARLIX_TEST_DATA) + "/exact_tests/reference.txt";

}  // namespace

TEST(ExactTests, FisherStatisticOfRunLengths) {
  using L = std::vector<FixedText<4>>;
  const std::pair<L, double> cases[] = {
      {texts<4>({"A", "A", "B", "B", "B"}), -std::log(12.0)},
      {texts<4>({"A", "B", "C", "D", "E"}), 0.0},
      {texts<4>({"A"}), 0.0},
      {texts<4>({}), 0.0},
      {texts<4>({"X", "X", "X", "X", "Y", "Z", "Z"}), -std::log(24.0 * 2.0)},
  };
  for (const auto& [labels, expected] : cases)
    EXPECT_NEAR(fisher_statistic(std::span<const FixedText<4>>(labels)), expected, 1e-14) << labels.size();
}

TEST(ExactTests, ZMaxStatisticTakesTheLaterCategoryOnTies) {
  // Labels of 6 characters against categories of 3: blanks pad the shorter.
  const auto labels = texts<6>({"AA", "AA", "AA", "BB", "CC", "CC"});
  const auto categories = texts<3>({"AA", "BB", "CC"});
  const std::vector<double> sd = {1.0, 1.0, 1.0};
  // |3 - 1| = 2, |1 - 1| = 0, |2 - 4| = 2: a tie, the later category wins.
  ZMax z = z_max_statistic<3, 6>(categories, labels, std::vector<double>{1.0, 1.0, 4.0}, sd);
  EXPECT_EQ(z.index, 3);
  EXPECT_DOUBLE_EQ(z.zmax, 2.0);
  // Standardised by the deviations: |3 - 2| / 0.25 = 4 beats |2 - 1| / 0.5 = 2.
  z = z_max_statistic<3, 6>(categories, labels, std::vector<double>{2.0, 1.0, 1.0},
                            std::vector<double>{0.25, 1.0, 0.5});
  EXPECT_EQ(z.index, 1);
  EXPECT_DOUBLE_EQ(z.zmax, 4.0);
  // The last label is counted once although the position stays on it.
  z = z_max_statistic<3, 6>(categories, labels, std::vector<double>{3.0, 1.0, 0.0}, sd);
  EXPECT_EQ(z.index, 3);
  EXPECT_DOUBLE_EQ(z.zmax, 2.0);
}

TEST(ExactTests, AgreeWithTheReferenceValues) {
  int cases = 0;
  testing_support::for_each_keyed_line(reference, [&](const std::string& key, std::istringstream& f) {
    ++cases;
    if (key == "hyper") {
      int32_t a = 0, b = 0, n = 0;
      double mean = 0.0, variance = 0.0;
      f >> a >> b >> n >> mean >> variance;
      const Moments m = hypergeometric_moments(a, b, n);
      EXPECT_NEAR(m.mean, mean, 1e-13 * std::max(1.0, mean)) << a << ' ' << b << ' ' << n;
      EXPECT_NEAR(m.variance, variance, 1e-13 * std::max(1.0, variance)) << a << ' ' << b << ' ' << n;
    } else if (key == "balls" || key == "balls_mc") {
      int32_t m = 0, boxes = 0, balls = 0, r = 0;
      double expected = 0.0, se = 0.0;
      f >> m >> boxes >> balls >> r >> expected >> se;
      std::vector<double> p(static_cast<std::size_t>(boxes));
      for (double& x : p) f >> x;
      const double got = balls_in_boxes_distribution(p, m, boxes, balls, r);
      const double tolerance = key == "balls" ? 1e-12 : 3.0 * se;
      EXPECT_NEAR(got, expected, tolerance) << key << ' ' << m << ' ' << boxes << ' ' << balls << ' ' << r;
    } else if (key == "table") {
      int32_t rows = 0, columns = 0;
      f >> rows >> columns;
      FArray<int32_t, 2> table(rows, columns);
      for (int32_t j = 1; j <= rows; ++j)
        for (int32_t k = 1; k <= columns; ++k) f >> table(j, k);
      double chi2 = 0.0, d2 = 0.0, d2n = 0.0, dprime = 0.0;
      f >> chi2 >> d2 >> d2n >> dprime;
      const PairwiseMeasures got = pairwise_measures(table);
      EXPECT_NEAR(got.chi2_per_n, chi2, 1e-12);
      EXPECT_NEAR(got.d2, d2, 1e-12);
      EXPECT_NEAR(got.d2_normalised, d2n, 1e-12);
      if (rows == 2 && columns == 2)
        EXPECT_NEAR(got.dprime, dprime, 1e-12);
      else
        EXPECT_EQ(got.dprime, std::numeric_limits<double>::max());
    }
  });
  EXPECT_EQ(cases, 24);
}

TEST(ExactTests, BallsInBoxesLimits) {
  const std::vector<double> p = {1.0, 2.0, 3.0};
  // At most 3 of 3 boxes: certain; one box: all balls in it.
  EXPECT_DOUBLE_EQ(balls_in_boxes_distribution(p, 2, 3, 5, 3), 1.0);
  EXPECT_DOUBLE_EQ(balls_in_boxes_distribution(p, 2, 1, 5, 0), 0.0);
  EXPECT_DOUBLE_EQ(balls_in_boxes_distribution(p, 6, 1, 5, 0), 1.0);
  // m = 1, r = boxes - 1: some box stays empty; with 1 ball into 3 boxes, certainly.
  EXPECT_DOUBLE_EQ(balls_in_boxes_distribution(p, 1, 3, 1, 2), 1.0);
  // Two balls into two equal boxes: both in one box with probability 1/2.
  EXPECT_DOUBLE_EQ(balls_in_boxes_distribution(std::vector<double>{1.0, 1.0}, 1, 2, 2, 1), 0.5);
}

TEST(ExactTests, PairwiseMeasuresOfDegenerateTables) {
  FArray<int32_t, 2> one_row(2, 2);
  one_row(1, 1) = 4;
  one_row(1, 2) = 6;
  EXPECT_FALSE(std::isfinite(pairwise_measures(one_row).d2_normalised));
  EXPECT_EQ(pairwise_measures(FArray<int32_t, 2>(2, 3)).chi2_per_n, 0.0);
}
