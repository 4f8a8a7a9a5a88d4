// The covariance of a fit's estimates where its information is singular: on information matrices
// in which a factor's one level copies the grand mean (and, for unrelated persons, additive and
// environmental variance enter alike), the estimable functions, with the variances of a reduced
// model that merges what the data cannot separate (tests/peers/estimable_covariance_reference.py,
// which wrote tests/data/optimize/estimable_covariance.txt), and the flat ones. A covariate in
// units of 1e4 has an information 1e8 times the grand mean's: the split must not mistake either
// for flat.
#include "model/estimable_covariance.h"

#include <gtest/gtest.h>

#include <Eigen/Core>
#include <Eigen/LU>
#include <Eigen/QR>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../support/run_files.h"

using namespace parlix;
using namespace parlix::testing_support;

namespace {

struct Function {
  bool estimable = false;
  double variance = 0.0;
  std::vector<double> c;
};

struct Case {
  Eigen::MatrixXd information = Eigen::MatrixXd::Zero(6, 6);
  std::vector<Function> functions;
};

std::map<std::string, Case> cases() {
  std::map<std::string, Case> out;
  for_each_keyed_line(std::string(PARLIX_TEST_DATA) + "/optimize/estimable_covariance.txt",
                      [&out](const std::string& key, std::istream& in) {
                        std::string name;
                        in >> name;
                        Case& c = out[name];
                        if (key == "information") {
                          int row = 0;
                          in >> row;
                          for (int j = 0; j < 6; ++j) in >> c.information(row - 1, j);
                        } else if (key == "function") {
                          Function f;
                          std::string kind;
                          in >> kind >> f.variance;
                          f.estimable = kind == "estimable";
                          for (double x; in >> x;) f.c.push_back(x);
                          c.functions.push_back(f);
                        }
                      });
  return out;
}

// An orthonormal basis of the directions that keep F1 + F2 = 0.
Eigen::MatrixXd free_directions() {
  Eigen::MatrixXd constraint = Eigen::MatrixXd::Zero(1, 6);
  constraint(0, 1) = constraint(0, 2) = 1.0;
  const Eigen::MatrixXd kernel = Eigen::FullPivLU<Eigen::MatrixXd>(constraint).kernel();
  return Eigen::HouseholderQR<Eigen::MatrixXd>(kernel).householderQ() * Eigen::MatrixXd::Identity(6, 5);
}

TEST(EstimableCovariance, EstimableFunctionsHaveTheVarianceOfTheReducedModel) {
  const Eigen::MatrixXd free = free_directions();
  for (const auto& [name, c] : cases()) {
    // The observed information equal to the expected one; missing; and not positive definite on
    // the estimable directions (its sign turned): the last two fall back on the expected one.
    const Eigen::MatrixXd turned = -c.information;
    for (const Eigen::MatrixXd* observed : {&c.information, static_cast<const Eigen::MatrixXd*>(nullptr), &turned}) {
      SCOPED_TRACE(name + (observed == nullptr ? ", no observed information" : observed == &turned ? ", turned" : ""));
      const optimize::EstimableCovariance e = optimize::estimable_covariance(free, c.information, observed);
      EXPECT_EQ(e.from_expected, observed != &c.information);
      EXPECT_FALSE(e.estimability.regular());
      ASSERT_EQ(c.functions.size(), 7u);
      for (const Function& f : c.functions) {
        FArray<double, 1> gradient(6);
        for (int j = 0; j < 6; ++j) gradient(j + 1) = f.c[static_cast<std::size_t>(j)];
        SCOPED_TRACE(::testing::PrintToString(f.c));
        EXPECT_EQ(e.estimability.estimable(gradient), f.estimable);
        if (!f.estimable) continue;
        double variance = 0.0;
        for (int i = 1; i <= 6; ++i)
          for (int j = 1; j <= 6; ++j) variance += gradient(i) * e.covariance(i, j) * gradient(j);
        EXPECT_NEAR(variance, f.variance, 1e-9 * f.variance);
      }
    }
  }
}

// A regular information: no flat direction, and the inverse of the information on the free
// directions.
TEST(EstimableCovariance, RegularInformationIsInverted) {
  Eigen::MatrixXd j = cases().at("factor").information;
  j(2, 2) = 3.0;  // F2 now present in the data
  const Eigen::MatrixXd free = free_directions();
  const optimize::EstimableCovariance e = optimize::estimable_covariance(free, j, &j);
  EXPECT_TRUE(e.estimability.regular());
  const Eigen::MatrixXd expected = free * (free.transpose() * j * free).inverse() * free.transpose();
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 6; ++b)
      EXPECT_NEAR(e.covariance(a + 1, b + 1), expected(a, b), 1e-9 * std::sqrt(expected(a, a) * expected(b, b)));
}

// An information from differences of the log-likelihood (option 30's), in which θ1 and θ2 enter
// only as their sum φ (curvature a) and θ3 alone (curvature b), with noise below the resolution in
// every entry: θ1 and θ2 are not estimable, φ and θ3 are, with variances 1/a and 1/b. The same
// with θ2's curvature raised by a hundred resolutions: the information is regular, its inverse.
TEST(EstimableCovariance, DifferenceInformationIsFlatBelowItsResolution) {
  constexpr double a = 0.49, b = 2.0, resolution = 1e-5;
  Eigen::MatrixXd j{{a, a, 0.0}, {a, a, 0.0}, {0.0, 0.0, b}};
  const Eigen::MatrixXd noise{{3e-7, -2e-7, 1e-7}, {-2e-7, 5e-7, -1e-7}, {1e-7, -1e-7, 2e-7}};
  const optimize::EstimableCovariance flat = optimize::difference_covariance(j + noise, resolution);
  FArray<double, 1> phi(3);
  phi(1) = phi(2) = 1.0;
  EXPECT_FALSE(flat.estimability.estimable(1));
  EXPECT_FALSE(flat.estimability.estimable(2));
  EXPECT_TRUE(flat.estimability.estimable(3));
  ASSERT_TRUE(flat.estimability.estimable(phi));
  const double variance = flat.covariance(1, 1) + 2.0 * flat.covariance(1, 2) + flat.covariance(2, 2);
  EXPECT_NEAR(variance, 1.0 / a, 1e-5 / a);
  EXPECT_NEAR(flat.covariance(3, 3), 1.0 / b, 1e-5 / b);

  j(1, 1) += 100.0 * resolution;
  const optimize::EstimableCovariance regular = optimize::difference_covariance(j, resolution);
  EXPECT_TRUE(regular.estimability.regular());
  const Eigen::MatrixXd inverse = j.inverse();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(regular.covariance(r + 1, c + 1), inverse(r, c), 1e-9 * std::abs(inverse(0, 0)));
}

// Parameter 3 held at its bound (the free directions those of 1 and 2): it is at its bound, and
// so is a function that only it moves (a gradient of 0 included); a function that a free
// parameter moves, or that does not depend on the held one, is not.
TEST(EstimableCovariance, HeldParametersMarkFunctionsAtTheirBound) {
  const Eigen::MatrixXd j{{4.0, 1.0, 0.5}, {1.0, 3.0, 0.2}, {0.5, 0.2, 2.0}};
  const Eigen::MatrixXd free = Eigen::MatrixXd::Identity(3, 2);
  const optimize::EstimableCovariance e = optimize::estimable_covariance(free, j, &j, {false, false, true});
  EXPECT_TRUE(e.estimability.regular());
  EXPECT_TRUE(e.estimability.at_bound(3));
  EXPECT_FALSE(e.estimability.at_bound(1));
  EXPECT_EQ(e.covariance(3, 3), 0.0);
  struct Case {
    std::vector<double> gradient;
    std::vector<int32_t> depends;
    bool at_bound;
  };
  for (const Case& c : std::vector<Case>{{{0.0, 0.0, 1.0}, {3}, true},
                                         {{0.0, 0.0, 0.0}, {1, 3}, true},
                                         {{0.5, 0.0, 1.0}, {1, 3}, false},
                                         {{1.0, 0.0, 0.0}, {1}, false},
                                         {{0.0, 0.0, 0.0}, {1, 2}, false}}) {
    FArray<double, 1> gradient(3);
    for (int k = 0; k < 3; ++k) gradient(k + 1) = c.gradient[static_cast<std::size_t>(k)];
    EXPECT_EQ(e.estimability.at_bound(gradient, c.depends), c.at_bound) << ::testing::PrintToString(c.gradient);
  }
  // Without a held parameter nothing is at its bound.
  EXPECT_FALSE(optimize::estimable_covariance(Eigen::MatrixXd::Identity(3, 3), j, &j).estimability.at_bound(3));
}

}  // namespace
