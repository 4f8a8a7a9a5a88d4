/*
 * Finds the null space of the constraint rows by a full-pivot LU, then orthonormalises its kernel
 * in a 1-based copy.
 */
#include "model/free_directions.h"

#include <Eigen/LU>

#include "host/core/linear_algebra.h"

namespace parlix::optimize {

bool free_directions(const Eigen::MatrixXd& rows, int32_t n, Eigen::MatrixXd& basis) {
  if (rows.rows() == 0) {
    basis = Eigen::MatrixXd::Identity(n, n);
    return true;
  }
  const Eigen::FullPivLU<Eigen::MatrixXd> lu(rows);
  // Dependent rows count once: with n = 4, three rows of rank 2 leave 2 columns.
  const int32_t free = n - static_cast<int32_t>(lu.rank());
  basis.resize(n, free);
  // Eigen's kernel() gives one zero column, not none, at full rank, so that case ends here.
  if (free == 0) return true;
  const Eigen::MatrixXd kernel = lu.kernel();
  FArray<double, 2> columns(n, free);
  for (int32_t c = 1; c <= free; ++c)
    for (int32_t i = 1; i <= n; ++i) columns(i, c) = kernel(i - 1, c - 1);
  int32_t error = 0;
  linear_algebra::gram_schmidt(columns, error);
  if (error != 0) return false;
  for (int32_t c = 1; c <= free; ++c)
    for (int32_t i = 1; i <= n; ++i) basis(i - 1, c - 1) = columns(i, c);
  return true;
}

bool free_directions(const FArray<double, 2>& constraint, int32_t k, int32_t n, Eigen::MatrixXd& basis) {
  // With k = 0 this has no rows, and the basis becomes the identity.
  Eigen::MatrixXd rows(k, n);
  for (int32_t r = 1; r <= k; ++r)
    for (int32_t j = 1; j <= n; ++j) rows(r - 1, j - 1) = constraint(r, j);
  return free_directions(rows, n, basis);
}

}  // namespace parlix::optimize
