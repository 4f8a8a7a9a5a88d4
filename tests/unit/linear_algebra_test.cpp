#include "host/core/linear_algebra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <sstream>
#include <string>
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

Matrix identity(int64_t n) {
  Matrix m(n, n);
  for (int64_t i = 1; i <= n; ++i) m(i, i) = 1.0;
  return m;
}

Matrix product(const Matrix& a, const Matrix& b) {
  Matrix c(a.size(1), b.size(2));
  for (int64_t j = 1; j <= b.size(2); ++j)
    for (int64_t k = 1; k <= a.size(2); ++k)
      for (int64_t i = 1; i <= a.size(1); ++i) c(i, j) += a(i, k) * b(k, j);
  return c;
}

Matrix transpose(const Matrix& a) {
  Matrix t(a.size(2), a.size(1));
  for (int64_t j = 1; j <= a.size(2); ++j)
    for (int64_t i = 1; i <= a.size(1); ++i) t(j, i) = a(i, j);
  return t;
}

bool same_bits(double x, double y) { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y); }

bool same_bits(const Matrix& a, const Matrix& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](double x, double y) { return same_bits(x, y); });
}

// The named matrices of a reference file written by tests/peers/linalg_reference.py.
std::map<std::string, Matrix> reference(const std::string& file) {
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/linalg/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::map<std::string, Matrix> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream header(line);
    std::string tag, name;
    int64_t m = 0, n = 0;
    header >> tag >> name >> m >> n;
    Matrix a(m, n);
    for (int64_t i = 1; i <= m; ++i) {
      std::getline(in, line);
      std::istringstream row(line);
      for (int64_t j = 1; j <= n; ++j) row >> a(i, j);
    }
    out[name] = a;
  }
  return out;
}

FArray<double> vector_of(const Matrix& column) {
  FArray<double> v(column.size(1));
  for (int64_t i = 1; i <= column.size(1); ++i) v(i) = column(i, 1);
  return v;
}

}  // namespace

// ------------------------------------------------------------------------------- sweep, half_sweep

// The bordered fixture [[A, b], [b', c]] swept on pivots 1-3: -A^-1, A^-1 b and c - b'A^-1 b.
TEST(Sweep, BorderedMatrixGivesMinusInverseBorderAndCorner) {
  auto ref = reference("sweep.tsv");
  const Matrix& minus_inverse = ref["minus_inverse"];
  Matrix a = ref["bordered"];
  for (int32_t k = 1; k <= 3; ++k) la::sweep(a, k, false);
  for (int64_t i = 1; i <= 3; ++i) {
    for (int64_t j = 1; j <= 3; ++j) EXPECT_NEAR(a(i, j), minus_inverse(i, j), 1e-15) << i << "," << j;
    EXPECT_NEAR(a(i, 4), ref["border"](i, 1), 1e-15);
    EXPECT_NEAR(a(4, i), ref["border"](i, 1), 1e-15);
  }
  EXPECT_NEAR(a(4, 4), ref["corner"](1, 1), 1e-14);
  EXPECT_TRUE(same_bits(a, transpose(a)));  // a symmetric matrix stays exactly symmetric

  // half_sweep leaves the same upper triangle and never touches the strict lower one.
  const double marked_nan = std::bit_cast<double>(uint64_t{0x7ff8'0000'dead'beefULL});
  Matrix h = ref["bordered"];
  for (int64_t j = 1; j <= 4; ++j)
    for (int64_t i = j + 1; i <= 4; ++i) h(i, j) = marked_nan;
  for (int32_t k = 1; k <= 3; ++k) la::half_sweep(h, k, false);
  for (int64_t j = 1; j <= 4; ++j) {
    for (int64_t i = 1; i <= j; ++i) EXPECT_NEAR(h(i, j), a(i, j), 1e-15) << i << "," << j;
    for (int64_t i = j + 1; i <= 4; ++i) EXPECT_TRUE(same_bits(h(i, j), marked_nan));
  }
}

// Sweeping pivots 2 and 5 of a 6 x 6 matrix, in either order, leaves -A_KK^-1, A_KK^-1 A_KR and the
// Schur complement A_RR - A_RK A_KK^-1 A_KR; undoing the sweeps, in any order, restores the matrix.
TEST(Sweep, PartialSweepsCommuteAndUndoRestores) {
  auto ref = reference("sweep.tsv");
  const Matrix& input = ref["partial_input"];
  const Matrix& expected = ref["partial_swept_2_5"];
  for (bool half : {false, true}) {
    SCOPED_TRACE(half ? "half_sweep" : "sweep");
    auto op = [half](Matrix& m, int32_t k, bool inverse) {
      half ? la::half_sweep(m, k, inverse) : la::sweep(m, k, inverse);
    };
    auto upper_difference = [](const Matrix& x, const Matrix& y) {
      double d = 0;
      for (int64_t j = 1; j <= y.size(2); ++j)
        for (int64_t i = 1; i <= j; ++i) d = std::max(d, std::abs(x(i, j) - y(i, j)));
      return d / max_abs(y);
    };
    Matrix forward = input;
    op(forward, 2, false);
    op(forward, 5, false);
    Matrix backward = input;
    op(backward, 5, false);
    op(backward, 2, false);
    EXPECT_LT(upper_difference(forward, expected), 1e-14);
    EXPECT_LT(upper_difference(backward, expected), 1e-14);

    Matrix all = input;
    for (int32_t k : {3, 1, 6, 2, 5, 4}) op(all, k, false);
    for (int32_t k : {2, 6, 4, 1, 3, 5}) op(all, k, true);
    EXPECT_LT(upper_difference(all, input), 1e-12);
  }
}

// No pivot test inside: a NaN pivot is swept and the NaN spreads, as the callers expect.
TEST(Sweep, NotANumberPivotIsSwept) {
  Matrix a = rows({{1, 2}, {2, not_a_number}});
  la::half_sweep(a, 2, false);
  EXPECT_TRUE(std::isnan(a(1, 1)));
  EXPECT_TRUE(std::isnan(a(1, 2)));
  EXPECT_TRUE(std::isnan(a(2, 2)));
  EXPECT_EQ(a(2, 1), 2.0);
}

// ---------------------------------------------------------------------------------------- symmetrize

TEST(Symmetrize, CopiesTheUpperTriangleOfMatricesAndOfArraySlices) {
  const int64_t n = 70;  // more than one tile
  Matrix a(n, n);
  for (int64_t j = 1; j <= n; ++j)
    for (int64_t i = 1; i <= n; ++i) a(i, j) = i <= j ? 1000.0 * i + j : -1.0;
  la::symmetrize(a);
  for (int64_t j = 1; j <= n; ++j)
    for (int64_t i = 1; i <= n; ++i) ASSERT_EQ(a(i, j), 1000.0 * std::min(i, j) + std::max(i, j));

  FArray<double, 3> classes(3, 3, Bounds(0, 1));
  for (int64_t c = 0; c <= 1; ++c)
    for (int64_t j = 1; j <= 3; ++j)
      for (int64_t i = 1; i <= 3; ++i) classes(i, j, c) = 10.0 * i + j + 100.0 * c;
  la::symmetrize(classes.slice(1));
  for (int64_t j = 1; j <= 3; ++j)
    for (int64_t i = 1; i <= 3; ++i) {
      EXPECT_EQ(classes(i, j, 0), 10.0 * i + j);  // the other slice is untouched
      EXPECT_EQ(classes(i, j, 1), 10.0 * std::min(i, j) + std::max(i, j) + 100.0);
    }
}

// --------------------------------------------------------------------------------- invert_by_jacobi

TEST(InvertByJacobi, AgreesWithNumpyInverseAndLogDeterminant) {
  auto ref = reference("invert.tsv");
  struct Case {
    std::string n;
    double tolerance;  // about 1e-16 times n times the condition number, with room
  };
  for (const Case& c : {Case{"4", 1e-13}, Case{"9", 1e-10}}) {
    SCOPED_TRACE(c.n);
    const Matrix& a0 = ref["a" + c.n];
    Matrix a = a0;
    double log_det = 0;
    int32_t error = -1;
    la::invert_by_jacobi(a, log_det, error);
    ASSERT_EQ(error, 0);
    EXPECT_LT(relative_difference(a, ref["inverse" + c.n]), c.tolerance);
    EXPECT_NEAR(log_det, ref["log_det" + c.n](1, 1), c.tolerance);
    EXPECT_LT(relative_difference(product(a0, a), identity(a.size(1))), c.tolerance);
    EXPECT_TRUE(same_bits(a, transpose(a)));
  }

  Matrix one = rows({{4.0}});
  double log_det = 0;
  int32_t error = -1;
  la::invert_by_jacobi(one, log_det, error);
  EXPECT_EQ(error, 0);
  EXPECT_DOUBLE_EQ(one(1, 1), 0.25);
  EXPECT_DOUBLE_EQ(log_det, std::log(4.0));
}

TEST(InvertByJacobi, RefusesSingularAndNonFiniteMatricesAndLeavesThemAsTheyCame) {
  struct Case {
    Matrix a;
    int32_t error;
  };
  const Case cases[] = {
      {rows({{0.0}}), la::error_singular},
      {rows({{-2.0}}), la::error_singular},
      {rows({{2, 1, 3}, {1, 1, 2}, {3, 2, 5}}), la::error_singular},  // third row = first + second
      {rows({{1, 0}, {0, -1}}), la::error_singular},                  // indefinite
      {rows({{1, 0}, {0, 1e-13}}), la::error_singular},               // condition number 1e13
      {rows({{1, not_a_number}, {not_a_number, 1}}), la::error_not_finite},
      {rows({{1, 0}, {0, inf}}), la::error_not_finite},
  };
  for (const Case& c : cases) {
    Matrix a = c.a;
    double log_det = 0;
    int32_t error = 0;
    la::invert_by_jacobi(a, log_det, error);
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(same_bits(a, c.a));
    EXPECT_TRUE(std::isnan(log_det));
  }
}

// ---------------------------------------------------------------------------------------- cholesky

TEST(Cholesky, AgreesWithNumpyFactor) {
  auto ref = reference("cholesky.tsv");
  Matrix a = ref["a"];
  int32_t error = -1;
  la::cholesky(a, error);
  ASSERT_EQ(error, 0);
  const Matrix& lower = ref["lower"];
  for (int64_t j = 1; j <= 5; ++j)
    for (int64_t i = j; i <= 5; ++i) EXPECT_NEAR(a(i, j), lower(i, j), 1e-14 * max_abs(lower));
}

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

// ------------------------------------------------------------------------------------ gram_schmidt

// Two constraint columns followed by three uniform ones: the result is numpy's Q (the Gram-Schmidt
// basis in column order), orthonormal, and its first two columns span the constraints.
TEST(GramSchmidt, OrthonormalBasisInColumnOrder) {
  auto ref = reference("gram_schmidt.tsv");
  const Matrix& a0 = ref["a"];
  Matrix q = a0;
  int32_t error = -1;
  la::gram_schmidt(q, error);
  ASSERT_EQ(error, 0);
  EXPECT_LT(relative_difference(q, ref["q"]), 1e-14);
  EXPECT_LT(relative_difference(product(transpose(q), q), identity(5)), 1e-15);
  for (int64_t c = 1; c <= 2; ++c)  // constraint column c lies in span(q1, q2)
    for (int64_t i = 1; i <= 5; ++i) {
      double projected = 0;
      for (int64_t l = 1; l <= 2; ++l) {
        double h = 0;
        for (int64_t r = 1; r <= 5; ++r) h += q(r, l) * a0(r, c);
        projected += h * q(i, l);
      }
      EXPECT_NEAR(projected, a0(i, c), 1e-15);
    }
}

// Nearly dependent columns, just above the threshold, still come out orthonormal.
TEST(GramSchmidt, NearlyDependentColumnsStayOrthonormal) {
  Matrix a = rows({{1, 1, 0}, {1, 1 + 1e-9, 1}, {0, 1e-9, 2}, {1, 1, 3}});
  int32_t error = -1;
  la::gram_schmidt(a, error);
  ASSERT_EQ(error, 0);
  EXPECT_LT(relative_difference(product(transpose(a), a), identity(3)), 1e-15);
}

TEST(GramSchmidt, RefusesDependentAndNonFiniteColumns) {
  struct Case {
    Matrix a;
    int32_t error;
  };
  const Case cases[] = {
      {rows({{1, 0, 1}, {-1, 1, 0}, {0, 1, 1}, {0, 0, 0}}), la::error_singular},  // column 3 = 1 + 2
      {rows({{1, 0}, {2, 0}}), la::error_singular},                             // zero column
      {rows({{1, 0, 1}, {0, 1, 1}}), la::error_singular},                       // more columns than rows
      {rows({{1, 1e-11}, {0, 1e-11}, {0, 0}}), 0},  // a small column, but independent
      {rows({{1, not_a_number}, {0, 1}}), la::error_not_finite},
  };
  for (const Case& c : cases) {
    Matrix a = c.a;
    int32_t error = -1;
    la::gram_schmidt(a, error);
    EXPECT_EQ(error, c.error);
  }
}

// ----------------------------------------------------------------------------------- outer_product

TEST(OuterProduct, EntriesAreProductsOfTheElementsInOrder) {
  FArray<double> u(Bounds(0, 1));
  u(0) = 2;
  u(1) = -1;
  FArray<double> v(3);
  v(1) = 1;
  v(2) = 0.5;
  v(3) = 4;
  const Matrix m = la::outer_product(u, v);
  ASSERT_EQ(m.size(1), 2);
  ASSERT_EQ(m.size(2), 3);
  EXPECT_TRUE(same_bits(m, rows({{2, 1, 8}, {-1, -0.5, -4}})));
}

// --------------------------------------------------------------------------------- symmetric_solve

TEST(SymmetricSolve, ReadsOnlyTheLowerTriangle) {
  struct Case {
    Matrix a;  // lower triangle and diagonal; the upper is overwritten with NaN below
    std::vector<double> b;
  };
  const Case cases[] = {
      {rows({{4, 0, 0}, {2, 10, 0}, {-2, 1, 6}}), {1, 2, 3}},
      {rows({{1, 0}, {2, 1}}), {3, -1}},  // indefinite, still solvable with pivots 1 and -3
      {rows({{2.0}}), {0.0}},
  };
  for (const Case& c : cases) {
    Matrix a = c.a;
    const int64_t n = a.size(1);
    for (int64_t j = 2; j <= n; ++j)
      for (int64_t i = 1; i < j; ++i) a(i, j) = not_a_number;
    const Matrix a_in = a;
    FArray<double> b(n), x;
    for (int64_t i = 1; i <= n; ++i) b(i) = c.b[static_cast<std::size_t>(i - 1)];
    int32_t error = -1;
    la::symmetric_solve(a, b, x, error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(x.size(), n);
    for (int64_t i = 1; i <= n; ++i) {
      double ax = 0;
      for (int64_t j = 1; j <= n; ++j) ax += a_in(std::max(i, j), std::min(i, j)) * x(j);
      EXPECT_NEAR(ax, b(i), 1e-13);
    }
    EXPECT_TRUE(same_bits(a, a_in));
  }
}

// Normal equations with a fourth column that is nearly the sum of the first two (condition
// number about 1e9) are solved, and agree with scipy's symmetric solver as far as the condition
// number allows.
TEST(SymmetricSolve, NearlySingularSystemAgreesWithScipy) {
  auto ref = reference("solve.tsv");
  Matrix a = ref["a"];
  FArray<double> b = vector_of(ref["b"]), x;
  int32_t error = -1;
  la::symmetric_solve(a, b, x, error);
  ASSERT_EQ(error, 0);
  const Matrix& expected = ref["x"];
  double scale = 0;
  for (int64_t i = 1; i <= 4; ++i) scale = std::max(scale, std::abs(expected(i, 1)));
  for (int64_t i = 1; i <= 4; ++i) EXPECT_NEAR(x(i), expected(i, 1), 1e-7 * scale);
}

// The units of the unknowns change neither the answer nor the verdict: the information of a
// logistic fit of an intercept and a covariate whose values lie near 5E+7 (pivots 1e-17 apart
// before each unknown is measured in units of its own diagonal entry), a diagonal system with an
// entry of 1e-13, and an indefinite system with a tiny diagonal (eigenvalues −1.33, −0.015, 1.34)
// against numpy's solve.
TEST(SymmetricSolve, UnknownsInAnyUnits) {
  struct Case {
    Matrix a;
    std::vector<double> b;
    std::vector<double> x;
  };
  const Case cases[] = {
      {rows({{15.0, 0}, {7.5e8, 3.76e16}}), {0.0, 2.5e6}, {-1.25, 2.5e-8}},
      {rows({{1, 0}, {0, 1e-13}}), {1, 1}, {1, 1e13}},
      {rows({{9.1409951593295385e-07, 0, 0},
             {0.064723634992798887, -8.0586989827227107e-07, 0},
             {1.3236250906348634, 0.15344939267577634, -6.7678201765851964e-07}}),
       {1.8729540380027778, 0.22163990425082186, -0.040144186941643449},
       {0.019644062498424788, -0.4310514878484394, 1.4360964087625674}},
  };
  for (const Case& c : cases) {
    Matrix a = c.a;
    FArray<double> b(static_cast<int64_t>(c.b.size())), x;
    for (int64_t i = 1; i <= b.size(); ++i) b(i) = c.b[static_cast<std::size_t>(i - 1)];
    int32_t error = -1;
    la::symmetric_solve(a, b, x, error);
    ASSERT_EQ(error, 0);
    for (int64_t i = 1; i <= b.size(); ++i)
      EXPECT_NEAR(x(i), c.x[static_cast<std::size_t>(i - 1)], 1e-7 * std::abs(c.x[static_cast<std::size_t>(i - 1)]));
  }
}

TEST(SymmetricSolve, RefusesSingularNonFiniteAndUnsolvableSystems) {
  // Normal equations of a design whose second column repeats the first.
  const double design[4][3] = {{1, 1, 0.5}, {1, 1, -1}, {1, 1, 2}, {1, 1, 0.25}};
  Matrix normal(3, 3);
  for (int64_t i = 1; i <= 3; ++i)
    for (int64_t j = 1; j <= 3; ++j)
      for (const auto& row : design) normal(i, j) += row[i - 1] * row[j - 1];
  struct Case {
    Matrix a;
    std::vector<double> b;
    int32_t error;
  };
  const Case cases[] = {
      {normal, {1, 1, 1}, la::error_singular},
      {rows({{0, 0}, {1, 0}}), {1, 1}, la::error_singular},  // indefinite with a zero diagonal: refused
      {rows({{1, 0}, {1, 1 + 1e-13}}), {1, 1}, la::error_singular},
      {rows({{1, 0}, {not_a_number, 1}}), {1, 1}, la::error_not_finite},
      {rows({{1, 0}, {0, 1}}), {inf, 1}, la::error_not_finite},
  };
  for (const Case& c : cases) {
    Matrix a = c.a;
    FArray<double> b(static_cast<int64_t>(c.b.size())), x;
    for (int64_t i = 1; i <= b.size(); ++i) b(i) = c.b[static_cast<std::size_t>(i - 1)];
    int32_t error = 0;
    la::symmetric_solve(a, b, x, error);
    EXPECT_EQ(error, c.error);
  }
}

// ------------------------------------------------------------------------------------------ svdcmp

// A tall (7 x 4) and a wide (3 x 5) matrix against numpy: singular values, right singular vectors
// with fixed signs, x unchanged, V orthonormal and (x V)'(x V) = diag(w^2).
TEST(Svdcmp, AgreesWithNumpyAndLeavesXUnchanged) {
  auto ref = reference("svd.tsv");
  for (const std::string name : {"tall", "wide"}) {
    SCOPED_TRACE(name);
    const Matrix& x0 = ref[name];
    const int32_t m = static_cast<int32_t>(x0.size(1));
    const int32_t n = static_cast<int32_t>(x0.size(2));
    const int32_t determined = std::min(m, n);
    const Matrix x = x0;
    FArray<double> w(n);
    Matrix v(n, n);
    la::svdcmp(x, w, v, m, n);
    EXPECT_TRUE(same_bits(x, x0));
    const Matrix& w_ref = ref["w_" + name];
    const Matrix& v_ref = ref["v_" + name];
    for (int64_t q = 1; q <= n; ++q) EXPECT_NEAR(w(q), w_ref(q, 1), 1e-14 * w_ref(1, 1));
    for (int64_t q = 1; q <= determined; ++q)
      for (int64_t i = 1; i <= n; ++i) EXPECT_NEAR(v(i, q), v_ref(i, q), 1e-13);
    for (int64_t q = 1; q <= n; ++q) {  // signs fixed, null-space columns included
      int64_t largest = 1;
      for (int64_t i = 2; i <= n; ++i)
        if (std::abs(v(i, q)) > std::abs(v(largest, q))) largest = i;
      EXPECT_GT(v(largest, q), 0.0);
    }
    EXPECT_LT(relative_difference(product(transpose(v), v), identity(n)), 1e-14);
    const Matrix xv = product(x, v);
    Matrix w2(n, n);
    for (int64_t q = 1; q <= n; ++q) w2(q, q) = w(q) * w(q);
    EXPECT_LT(relative_difference(product(transpose(xv), xv), w2), 1e-14);
  }
}

TEST(Svdcmp, NonFiniteInputGivesNotANumber) {
  const Matrix x = rows({{1, 2}, {3, not_a_number}, {5, 6}});
  FArray<double> w(2);
  Matrix v(2, 2);
  la::svdcmp(x, w, v, 3, 2);
  for (double e : w) EXPECT_TRUE(std::isnan(e));
  for (double e : v) EXPECT_TRUE(std::isnan(e));
}
