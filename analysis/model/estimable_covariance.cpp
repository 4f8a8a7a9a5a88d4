#include "model/estimable_covariance.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/QR>
#include <cmath>

namespace parlix::optimize {
namespace {

using Matrix = Eigen::MatrixXd;
using Vector = Eigen::VectorXd;

// Scaled eigenvalues at or below this share of the largest count as 0. Exact confounding leaves
// rounding (about 1e-15); a design that the data determine, however weakly, stays far above it.
constexpr double flat_cutoff = 1.0e-10;

FArray<double, 2> to_farray(const Matrix& m) {
  FArray<double, 2> a(m.rows(), m.cols());
  for (Eigen::Index j = 0; j < m.cols(); ++j)
    for (Eigen::Index i = 0; i < m.rows(); ++i) a(i + 1, j + 1) = m(i, j);
  return a;
}

}  // namespace

EstimableCovariance estimable_covariance(const Matrix& free, const Matrix& expected, const Matrix* observed) {
  const Eigen::Index n = expected.rows();
  const Eigen::Index f = free.cols();
  EstimableCovariance out;
  Vector scale(n);
  for (Eigen::Index j = 0; j < n; ++j) scale(j) = expected(j, j) > 0.0 ? std::sqrt(expected(j, j)) : 1.0;
  if (f == 0) {
    out.covariance.allocate(n, n);
    return out;
  }
  // The free directions in the scaled coordinates, orthonormal.
  const Matrix scaled_free = scale.asDiagonal() * free;
  const Matrix q = Eigen::HouseholderQR<Matrix>(scaled_free).householderQ() * Matrix::Identity(n, f);
  const Matrix unit_information = scale.cwiseInverse().asDiagonal() * expected * scale.cwiseInverse().asDiagonal();
  Matrix m = q.transpose() * unit_information * q;
  m = 0.5 * (m + m.transpose()).eval();
  const Eigen::SelfAdjointEigenSolver<Matrix> eigen(m);
  const Vector& lambda = eigen.eigenvalues();  // ascending
  const double largest = lambda(f - 1);
  Eigen::Index flats = 0;
  while (flats < f && !(lambda(flats) > flat_cutoff * largest)) ++flats;

  if (flats > 0) {
    out.estimability.flat = to_farray(q * eigen.eigenvectors().leftCols(flats));
    out.estimability.scale.allocate(n);
    for (Eigen::Index j = 0; j < n; ++j) out.estimability.scale(j + 1) = scale(j);
  }
  const Eigen::Index kept = f - flats;
  // The estimable directions, taken back to the parameters.
  const Matrix basis = scale.cwiseInverse().asDiagonal() * (q * eigen.eigenvectors().rightCols(kept));
  Matrix covariance = Matrix::Zero(n, n);
  bool done = false;
  if (observed != nullptr && kept > 0) {
    Matrix h = basis.transpose() * (*observed) * basis;
    h = 0.5 * (h + h.transpose()).eval();
    const Eigen::LLT<Matrix> factor(h);
    if (factor.info() == Eigen::Success) {
      covariance = basis * factor.solve(basis.transpose());
      done = true;
    }
  }
  if (!done && kept > 0) {
    // B′JB is the diagonal of the kept eigenvalues.
    out.from_expected = true;
    const Vector inverse = lambda.tail(kept).cwiseInverse();
    covariance = basis * inverse.asDiagonal() * basis.transpose();
  }
  out.covariance = to_farray(covariance);
  return out;
}

EstimableCovariance nothing_estimable(int32_t n) {
  EstimableCovariance out;
  out.covariance.allocate(n, n);
  out.estimability.flat = to_farray(Matrix::Identity(n, n));
  out.estimability.scale.allocate(n);
  out.estimability.scale.fill(1.0);
  return out;
}

}  // namespace parlix::optimize
