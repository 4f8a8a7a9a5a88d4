#include "model/free_directions.h"

#include <Eigen/LU>
#include <Eigen/QR>

namespace parlix::optimize {

Eigen::MatrixXd free_directions(const FArray<double, 2>& constraint, int32_t k, int32_t n) {
  if (k == 0) return Eigen::MatrixXd::Identity(n, n);
  Eigen::MatrixXd rows(k, n);
  for (int32_t r = 1; r <= k; ++r)
    for (int32_t j = 1; j <= n; ++j) rows(r - 1, j - 1) = constraint(r, j);
  const Eigen::FullPivLU<Eigen::MatrixXd> lu(rows);
  if (lu.rank() == n) return Eigen::MatrixXd(n, 0);
  return Eigen::HouseholderQR<Eigen::MatrixXd>(lu.kernel()).householderQ() *
         Eigen::MatrixXd::Identity(n, n - lu.rank());
}

}  // namespace parlix::optimize
