#include "host/core/linear_algebra.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <Eigen/SVD>

namespace parlix::linear_algebra {

namespace {

using MatrixMap = Eigen::Map<Eigen::MatrixXd>;
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Arrays of the wrong shape are a programming error, caught in checked builds like an index
// outside an array's bounds.
[[noreturn, maybe_unused]] void shape_failure(const char* routine, const char* what, int64_t rows, int64_t cols) {
  std::fprintf(stderr, "%s: %s, not %lld x %lld\n", routine, what, static_cast<long long>(rows),
               static_cast<long long>(cols));
  std::abort();
}

void require_square([[maybe_unused]] int64_t rows, [[maybe_unused]] int64_t cols,
                    [[maybe_unused]] const char* routine) {
#ifdef PARLIX_BOUNDS_CHECK
  if (rows != cols) shape_failure(routine, "needs a square matrix", rows, cols);
#endif
}

void require_pivot([[maybe_unused]] int32_t k, [[maybe_unused]] int64_t n) {
#ifdef PARLIX_BOUNDS_CHECK
  if (k < 1 || k > n) farray_bounds_failure(1, k, 1, n);
#endif
}

bool lower_triangle_finite(const double* a, int64_t n) {
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = j; i < n; ++i)
      if (!std::isfinite(a[i + j * n])) return false;
  return true;
}

bool all_finite(const double* a, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (!std::isfinite(a[i])) return false;
  return true;
}

// y(i) −= (x(i)·t)·r for i < count: the rank-one update of one column by a sweep. The product
// x(i)·t is formed first so that entries (i, j) and (j, i) get bit-identical updates.
inline void sweep_update(double* __restrict y, const double* __restrict x, double t, double r, int64_t count) {
  for (int64_t i = 0; i < count; ++i) y[i] -= (x[i] * t) * r;
}

// y(i) −= h·x(i) for i < count.
inline void axpy(double* __restrict y, const double* __restrict x, double h, int64_t count) {
  for (int64_t i = 0; i < count; ++i) y[i] -= h * x[i];
}

double dot(const double* x, const double* y, int64_t count) {
  double s = 0;
  for (int64_t i = 0; i < count; ++i) s += x[i] * y[i];
  return s;
}

}  // namespace

// Both sweeps run through the matrix once, column after column; row k of a column is read
// before the column's update and replaced after it, so that no pass runs across a row.

void sweep(FArray<double, 2>& a, int32_t k, bool inverse) {
  const int64_t n = a.size(1);
  require_square(n, a.size(2), "sweep");
  require_pivot(k, n);
  double* p = a.data();
  const int64_t kk = k - 1;
  double* column_k = p + kk * n;
  const double d = column_k[kk];
  const double reciprocal = 1.0 / d;
  const double sign = inverse ? -1.0 : 1.0;
  for (int64_t j = 0; j < n; ++j) {
    if (j == kk) continue;
    double* column_j = p + j * n;
    const double t = column_j[kk];
    sweep_update(column_j, column_k, t, reciprocal, kk);
    sweep_update(column_j + kk + 1, column_k + kk + 1, t, reciprocal, n - kk - 1);
    column_j[kk] = sign * column_k[j] / d;
  }
  for (int64_t i = 0; i < n; ++i)
    if (i != kk) column_k[i] = sign * column_k[i] / d;
  column_k[kk] = -reciprocal;
}

void half_sweep(FArray<double, 2>& a, int32_t k, bool inverse) {
  const int64_t n = a.size(1);
  require_square(n, a.size(2), "half_sweep");
  require_pivot(k, n);
  double* p = a.data();
  const int64_t kk = k - 1;
  double* column_k = p + kk * n;
  // Entry (i, k) of the symmetric matrix: column k above the pivot, row k after it. The row
  // entries are saved here as their columns are reached, before they are replaced.
  thread_local std::vector<double> work;
  if (static_cast<int64_t>(work.size()) < n) work.resize(static_cast<std::size_t>(n));
  double* row = work.data();
  std::copy(column_k, column_k + kk, row);
  const double d = column_k[kk];
  const double reciprocal = 1.0 / d;
  const double sign = inverse ? -1.0 : 1.0;
  for (int64_t j = 0; j < kk; ++j) sweep_update(p + j * n, row, row[j], reciprocal, j + 1);
  for (int64_t j = kk + 1; j < n; ++j) {
    double* column_j = p + j * n;
    row[j] = column_j[kk];
    sweep_update(column_j, row, row[j], reciprocal, kk);
    sweep_update(column_j + kk + 1, row + kk + 1, row[j], reciprocal, j - kk);
    column_j[kk] = sign * row[j] / d;
  }
  for (int64_t i = 0; i < kk; ++i) column_k[i] = sign * row[i] / d;
  column_k[kk] = -reciprocal;
}

void symmetrize(FMatrixView<double> a) {
  const int64_t n = a.size(1);
  require_square(n, a.size(2), "symmetrize");
  double* p = a.data();
  // Tiles of the upper triangle, so that the strided writes of large matrices stay in cache.
  constexpr int64_t tile = 64;
  for (int64_t jb = 0; jb < n; jb += tile) {
    const int64_t j_end = std::min(jb + tile, n);
    for (int64_t ib = 0; ib <= jb; ib += tile)
      for (int64_t j = jb; j < j_end; ++j) {
        const int64_t i_end = std::min(ib + tile, j);
        for (int64_t i = ib; i < i_end; ++i) p[j + i * n] = p[i + j * n];
      }
  }
}

void symmetrize(FArray<double, 2>& a) { symmetrize(FMatrixView<double>(a.data(), a.size(1), a.size(2))); }

void invert_by_jacobi(FArray<double, 2>& a, double& log_det, int32_t& error) {
  const int64_t n = a.size(1);
  require_square(n, a.size(2), "invert_by_jacobi");
  error = 0;
  log_det = not_a_number;
  if (n == 0) {
    log_det = 0;
    return;
  }
  if (!all_finite(a.data(), n * n)) {
    error = error_not_finite;
    return;
  }
  MatrixMap m(a.data(), n, n);
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(m);
  if (eigen.info() != Eigen::Success) {
    error = error_inaccurate;
    return;
  }
  const Eigen::VectorXd& lambda = eigen.eigenvalues();  // ascending
  if (!(lambda(0) > 0) || lambda(0) <= 1e-12 * lambda(n - 1)) {
    error = error_singular;
    return;
  }
  log_det = lambda.array().log().sum();
  const Eigen::MatrixXd& v = eigen.eigenvectors();
  m.noalias() = v * lambda.cwiseInverse().asDiagonal() * v.transpose();
  symmetrize(a);
}

void cholesky(FArray<double, 2>& a, int32_t& error) {
  const int64_t n = a.size(1);
  require_square(n, a.size(2), "cholesky");
  if (!lower_triangle_finite(a.data(), n)) {
    error = error_not_finite;
    return;
  }
  MatrixMap m(a.data(), n, n);
  // Factored in place: Eigen's LLT reads and writes only the lower triangle here.
  Eigen::LLT<Eigen::Ref<Eigen::MatrixXd>, Eigen::Lower> llt(m);
  error = (llt.info() == Eigen::Success && m.diagonal().allFinite()) ? 0 : error_singular;
}

void gram_schmidt(FArray<double, 2>& a, int32_t& error) {
  const int64_t rows = a.size(1);
  const int64_t columns = a.size(2);
  double* p = a.data();
  error = 0;
  for (int64_t j = 0; j < columns; ++j) {
    double* column = p + j * rows;
    const double original = std::sqrt(dot(column, column, rows));
    if (!std::isfinite(original)) {
      error = error_not_finite;
      return;
    }
    // Two passes: the second removes what rounding left of the earlier directions.
    for (int pass = 0; pass < 2; ++pass)
      for (int64_t i = 0; i < j; ++i) {
        const double* q = p + i * rows;
        axpy(column, q, dot(q, column, rows), rows);
      }
    const double norm = std::sqrt(dot(column, column, rows));
    if (!(norm > 0 && norm >= 1e-10 * original)) {
      error = error_singular;
      return;
    }
    for (int64_t r = 0; r < rows; ++r) column[r] /= norm;
  }
}

FArray<double, 2> outer_product(const FArray<double, 1>& u, const FArray<double, 1>& v) {
  const int64_t m = u.size();
  const int64_t n = v.size();
  FArray<double, 2> result(m, n);
  const double* pu = u.data();
  double* pr = result.data();
  for (int64_t j = 0; j < n; ++j) {
    const double t = v.data()[j];
    for (int64_t i = 0; i < m; ++i) pr[i + j * m] = pu[i] * t;
  }
  return result;
}

void symmetric_solve(FArray<double, 2>& a, FArray<double, 1>& b, FArray<double, 1>& x, int32_t& error) {
  const int64_t n = a.size(1);
  require_square(n, a.size(2), "symmetric_solve");
#ifdef PARLIX_BOUNDS_CHECK
  if (b.size() != n) shape_failure("symmetric_solve", "needs b with one element per row of a", b.size(), 1);
#endif
  if (x.size() != n || !x.allocated()) x.allocate(n);
  error = 0;
  if (n == 0) return;
  if (!lower_triangle_finite(a.data(), n) || !all_finite(b.data(), n)) {
    error = error_not_finite;
    return;
  }
  const MatrixMap am(a.data(), n, n);
  const Eigen::Map<Eigen::VectorXd> bm(b.data(), n);
  Eigen::Map<Eigen::VectorXd> xm(x.data(), n);

  // The system is solved with every unknown in units of its own diagonal entry, s·a·s y = s·b and
  // x = s·y (s(k) = 1/√|a(k,k)|, 1 where that is 0): the pivots and the backward error are judged
  // on numbers of one size, so unknowns in very different units (a covariate in units of 1E+6
  // beside an intercept) are solved, or refused, as they would be in any other units.
  Eigen::VectorXd s(n);
  for (int64_t k = 0; k < n; ++k) {
    const double size = 1.0 / std::sqrt(std::abs(am(k, k)));
    s(k) = std::isfinite(size) ? size : 1.0;
  }
  const Eigen::MatrixXd as = s.asDiagonal() * am.selfadjointView<Eigen::Lower>().toDenseMatrix() * s.asDiagonal();
  const Eigen::VectorXd bs = s.cwiseProduct(bm);

  const Eigen::LDLT<Eigen::MatrixXd, Eigen::Lower> ldlt(as);
  const Eigen::VectorXd d = ldlt.vectorD();
  const double d_max = d.cwiseAbs().maxCoeff();
  if (ldlt.info() != Eigen::Success || !(d_max > 0) || (d.cwiseAbs().array() <= 1e-12 * d_max).any()) {
    error = error_singular;
    return;
  }
  const Eigen::VectorXd y = ldlt.solve(bs);
  xm = s.cwiseProduct(y);

  // The normwise backward error of the scaled system, ‖as·y − bs‖∞ / (‖as‖∞·‖y‖∞ + ‖bs‖∞).
  const Eigen::VectorXd residual = as * y - bs;
  const double r = residual.lpNorm<Eigen::Infinity>();
  const double scale = as.cwiseAbs().rowwise().sum().maxCoeff() * y.lpNorm<Eigen::Infinity>() + bs.lpNorm<Eigen::Infinity>();
  if (!xm.allFinite() || !(r <= 1e-10 * scale)) error = error_inaccurate;
}

void svdcmp(const FArray<double, 2>& x, FArray<double, 1>& w, FArray<double, 2>& v, int32_t m, int32_t n) {
#ifdef PARLIX_BOUNDS_CHECK
  if (m < 0 || n < 0 || m > x.size(1) || n > x.size(2)) shape_failure("svdcmp", "x is smaller than m x n", x.size(1), x.size(2));
  if (w.size() < n) shape_failure("svdcmp", "w needs n elements", w.size(), 1);
  if (v.size(1) < n || v.size(2) < n) shape_failure("svdcmp", "v needs n x n elements", v.size(1), v.size(2));
#endif
  if (n == 0) return;
  const int64_t ldx = x.size(1);
  const int64_t ldv = v.size(1);
  double* pw = w.data();
  double* pv = v.data();
  const Eigen::Map<const Eigen::MatrixXd, 0, Eigen::OuterStride<>> xm(x.data(), m, n, Eigen::OuterStride<>(ldx));
  Eigen::Map<Eigen::MatrixXd, 0, Eigen::OuterStride<>> vm(pv, n, n, Eigen::OuterStride<>(ldv));
  if (m == 0) {  // the zero matrix: every singular value 0, any orthonormal basis will do
    std::fill(pw, pw + n, 0.0);
    vm.setIdentity();
    return;
  }
  const auto refuse = [&] {
    std::fill(pw, pw + n, not_a_number);
    vm.setConstant(not_a_number);
  };
  if (!xm.allFinite()) return refuse();
  const Eigen::BDCSVD<Eigen::MatrixXd> svd(xm, Eigen::ComputeFullV);
  if (svd.info() != Eigen::Success) return refuse();
  const Eigen::VectorXd& s = svd.singularValues();  // min(m, n) values, decreasing
  for (int64_t q = 0; q < n; ++q) pw[q] = q < s.size() ? s(q) : 0.0;
  vm = svd.matrixV();
  for (int64_t q = 0; q < n; ++q) {
    int64_t largest = 0;
    for (int64_t i = 1; i < n; ++i)
      if (std::abs(vm(i, q)) > std::abs(vm(largest, q))) largest = i;
    if (vm(largest, q) < 0) vm.col(q) = -vm.col(q);
  }
}

}  // namespace parlix::linear_algebra
