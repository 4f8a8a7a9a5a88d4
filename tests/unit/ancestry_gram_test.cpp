// The numerical pieces of the principal components of large SNP studies: the Gram matrix xx'
// summed a block of columns at a time (with each tile kernel: the processor's widest, the 256-bit
// one and the plain one) and its products with a vector taken from the tiles, the products x'u of
// the second pass, and the leading eigenpairs by the tridiagonal iteration, against Eigen's dense
// products and full symmetric eigensolver.
#include <gtest/gtest.h>

#include <cmath>

#include <Eigen/Eigenvalues>

#include "host/core/thread_pool.h"
#include "options/ancestry/column_products.h"
#include "options/ancestry/gram_accumulator.h"
#include "options/ancestry/leading_eigenpairs.h"

namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using parlix::ancestry_option::GramAccumulator;

// A fixed people x snps matrix of centred allele counts with three groups of persons whose
// allele frequencies differ, so that two components stand out of the rest.
MatrixXd structured(Index people, Index snps) {
  MatrixXd x(people, snps);
  unsigned state = 12345;
  const auto uniform = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 8) & 0xFFFFFF) / 16777216.0;
  };
  for (Index j = 0; j < snps; ++j) {
    const double base = 0.1 + 0.8 * uniform();
    double shift[3];
    for (double& s : shift) s = 0.15 * (uniform() - 0.5);
    for (Index i = 0; i < people; ++i) {
      const double p = std::clamp(base + shift[i % 3], 0.01, 0.99);
      x(i, j) = (uniform() < p) + (uniform() < p);
    }
    x.col(j).array() -= x.col(j).mean();
  }
  return x;
}

// Row counts across the panel size and its multiples, columns met in blocks of uneven widths
// (one a single column): every entry of both triangles as Eigen's x x'.
TEST(GramAccumulator, EqualsTheDenseProduct) {
  for (const Index rows : {1, 5, 23, 24, 25, 71, 97}) {
    const MatrixXd x = structured(rows, 40);
    const MatrixXd want = x * x.transpose();
    for (const auto kernel : {GramAccumulator::Kernel::best, GramAccumulator::Kernel::vector256, GramAccumulator::Kernel::plain}) {
      GramAccumulator gram(rows, kernel);
      MatrixXd block(rows, 17);
      Index first = 0;
      for (const Index width : {17, 1, 0, 13, 9}) {
        block.leftCols(width) = x.middleCols(first, width);
        gram.add(block, width);
        first += width;
      }
      const MatrixXd got = gram.matrix();
      ASSERT_EQ(got.rows(), rows);
      for (Index i = 0; i < rows; ++i)
        for (Index j = 0; j < rows; ++j)
          ASSERT_NEAR(got(i, j), want(i, j), 1e-12 * (1.0 + std::abs(want(i, i)))) << rows << " rows, " << i << "," << j;
    }
  }
}

// G v straight from the tiles (the tridiagonal iteration's product) equals the dense product; on
// whole-number columns, whose tiles every kernel sums exactly, each kernel on one thread and on
// three gives the same bits.
TEST(GramAccumulator, ProductFromTheTiles) {
  for (const Index rows : {1, 23, 25, 71, 97}) {
    const MatrixXd x = structured(rows, 40).array().round().matrix();
    Eigen::VectorXd v(rows);
    for (Index i = 0; i < rows; ++i) v(i) = std::sin(0.7 + 1.3 * static_cast<double>(i));
    const Eigen::VectorXd want = (x * x.transpose()) * v;
    Eigen::VectorXd first;
    for (const auto kernel : {GramAccumulator::Kernel::best, GramAccumulator::Kernel::vector256, GramAccumulator::Kernel::plain})
      for (const int threads : {1, 3}) {
        parlix::threads::set_thread_count(threads);
        GramAccumulator gram(rows, kernel);
        gram.add(x, x.cols());
        Eigen::VectorXd y;
        gram.product(v.data(), y);
        ASSERT_EQ(y.size(), rows);
        for (Index i = 0; i < rows; ++i) EXPECT_NEAR(y(i), want(i), 1e-12 * (1.0 + want.cwiseAbs().maxCoeff())) << rows << " rows, " << i;
        if (first.size() == 0) first = y;
        EXPECT_TRUE(y == first) << rows << " rows, " << threads << " threads";
      }
    parlix::threads::set_thread_count(0);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// A product and a sum written apart, compiled as the vector kernels are for a processor with fused
// multiply-adds. A build that fused them (GCC does so by default when optimising) would give the
// products of the tiles other bits with the widest kernel than with the plain one.
[[gnu::target("avx2,fma"), gnu::noinline]] double product_then_sum(double a, double b, double c) {
  const double product = a * b;
  return product + c;
}

// (1 + 2^-30)(1 - 2^-30) = 1 - 2^-60 rounds to 1, so the sum with -1 is 0; fused it would be -2^-60.
TEST(GramAccumulator, KernelsKeepProductsAndSumsApart) {
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) GTEST_SKIP() << "no fused multiply-add";
  volatile double a = 1.0 + std::ldexp(1.0, -30);
  volatile double b = 1.0 - std::ldexp(1.0, -30);
  volatile double c = -1.0;
  EXPECT_EQ(product_then_sum(a, b, c), 0.0);
}
#endif

// Rows, columns and vectors off the kernel's multiples of 8, 4 and 4 (a partial last group of
// each, and a block wider than the columns used).
TEST(ColumnProducts, EqualTheDenseProduct) {
  for (const Index rows : {1, 8, 13, 30}) {
    for (const Index vectors : {1, 4, 10}) {
      const MatrixXd block = structured(rows, 9);
      const MatrixXd u = structured(rows, vectors + 3).rightCols(vectors);
      const Index width = 7;
      MatrixXd got;
      parlix::ancestry_option::column_products(block, width, u, got);
      const MatrixXd want = block.leftCols(width).transpose() * u;
      ASSERT_EQ(got.rows(), width);
      ASSERT_EQ(got.cols(), vectors);
      for (Index j = 0; j < width; ++j)
        for (Index q = 0; q < vectors; ++q)
          EXPECT_NEAR(got(j, q), want(j, q), 1e-12 * (1.0 + std::abs(want(j, q)))) << rows << " rows, " << j << "," << q;
    }
  }
}

// k leading eigenpairs of a 600 x 600 Gram matrix (beyond the full-solver order): two components
// of the groups and eight from the bulk of noise eigenvalues, whose gaps are small; and a matrix
// of rank 3 asked for 5 pairs, where the process meets an invariant subspace and restarts. Each
// from the dense matrix and from the products of the Gram tiles.
TEST(LeadingEigenpairs, TridiagonalIterationMatchesTheFullSolver) {
  struct Case {
    const char* what;
    MatrixXd x;
    MatrixXd g;
    Index k;
  };
  const MatrixXd x = structured(600, 1500);
  const MatrixXd low = structured(600, 3);
  const Case cases[] = {{"structured", x, x * x.transpose(), 10}, {"rank 3", low, low * low.transpose(), 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.g.rows(), parlix::ancestry_option::kFullSolverOrder);
    const Eigen::SelfAdjointEigenSolver<MatrixXd> full(c.g);
    const Index n = c.g.rows();
    GramAccumulator gram(n);
    gram.add(c.x, c.x.cols());
    const auto tiles = [&gram](const double* v, Eigen::VectorXd& y) { gram.product(v, y); };
    const parlix::ancestry_option::Eigenpairs routes[] = {parlix::ancestry_option::leading_eigenpairs(c.g, c.k),
                                                          parlix::ancestry_option::tridiagonal_eigenpairs(n, tiles, c.k)};
    const double largest = full.eigenvalues()(n - 1);
    for (const auto& got : routes)
      for (Index q = 0; q < c.k; ++q) {
        EXPECT_NEAR(got.values(q), full.eigenvalues()(n - 1 - q), 1e-11 * largest) << q;
        if (full.eigenvalues()(n - 1 - q) < 1e-9 * largest) continue;  // the null space: any unit vector
        EXPECT_NEAR(std::abs(got.vectors.col(q).dot(full.eigenvectors().col(n - 1 - q))), 1.0, 1e-9) << q;
        EXPECT_NEAR(got.vectors.col(q).norm(), 1.0, 1e-12) << q;
      }
  }
}

}  // namespace
