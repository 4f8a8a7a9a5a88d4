#include "host/core/linear_algebra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

using namespace parlix;
namespace la = parlix::linear_algebra;

namespace {

using Matrix = FArray<double, 2>;
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A matrix from its rows, as they read on the page.
Matrix rows(std::initializer_list<std::initializer_list<double>> r) {
  Matrix m(static_cast<int64_t>(r.size()), static_cast<int64_t>(r.begin()->size()));
  int64_t i = 0;
  for (const auto& row : r) {
    ++i;
    int64_t j = 0;
    for (double v : row) m(i, ++j) = v;
  }
  return m;
}

double max_abs(const Matrix& m) {
  double r = 0;
  for (double v : m) r = std::max(r, std::abs(v));
  return r;
}

// Largest |a(i, j) − b(i, j)| relative to the largest |b(i, j)|.
double relative_difference(const Matrix& a, const Matrix& b) {
  double d = 0;
  for (int64_t j = 1; j <= b.size(2); ++j)
    for (int64_t i = 1; i <= b.size(1); ++i) d = std::max(d, std::abs(a(i, j) - b(i, j)));
  return d / max_abs(b);
}

}  // namespace

// ---------------------------------------------------------------------------------------- cholesky

TEST(Cholesky, LowerFactorReproducesTheMatrixAndLeavesTheUpperTriangle) {
  const Matrix cases[] = {
      rows({{4.0}}),
      rows({{4, 2, -2}, {2, 10, 1}, {-2, 1, 6}}),
      rows({{1e-6, 2e-7}, {2e-7, 1}}),  // badly scaled but positive definite
  };
  for (const Matrix& a0 : cases) {
    Matrix a = a0;
    const int64_t n = a.size(1);
    for (int64_t j = 2; j <= n; ++j)
      for (int64_t i = 1; i < j; ++i) a(i, j) = 99.0;  // the upper triangle is neither read nor written
    int32_t error = -1;
    la::cholesky(a, error);
    ASSERT_EQ(error, 0);
    Matrix llt(n, n);
    for (int64_t i = 1; i <= n; ++i)
      for (int64_t j = 1; j <= n; ++j)
        for (int64_t k = 1; k <= std::min(i, j); ++k) llt(i, j) += a(i, k) * a(j, k);
    EXPECT_LT(relative_difference(llt, a0), 1e-15);
    for (int64_t j = 2; j <= n; ++j)
      for (int64_t i = 1; i < j; ++i) EXPECT_EQ(a(i, j), 99.0);
    for (int64_t i = 1; i <= n; ++i) EXPECT_GT(a(i, i), 0.0);
  }
}

TEST(Cholesky, RefusesWhatIsNotPositiveDefinite) {
  struct Case {
    Matrix a;
    int32_t error;
  };
  const Case cases[] = {
      {rows({{0.0}}), la::error_singular},
      {rows({{1, 2}, {2, 1}}), la::error_singular},                       // indefinite
      {rows({{1, 1, 0}, {1, 1, 0}, {0, 0, 1}}), la::error_singular},      // singular
      {rows({{1, 0}, {not_a_number, 1}}), la::error_not_finite},
      {rows({{inf, 0}, {0, 1}}), la::error_not_finite},
  };
  for (const Case& c : cases) {
    Matrix a = c.a;
    int32_t error = 0;
    la::cholesky(a, error);
    EXPECT_EQ(error, c.error);
  }
}
