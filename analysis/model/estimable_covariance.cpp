#include "model/estimable_covariance.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/QR>
#include <cmath>

#include "host/core/fortran_format.h"
#include "host/core/messages.h"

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

// The split of `unit_information` (the information in the coordinates `scale` gives) on the
// orthonormal columns q of those coordinates: the eigenvalues at or below `cutoff(largest)` span
// the flat directions, and the covariance is taken on the others (see estimable_covariance).
EstimableCovariance split(const Matrix& q, const Vector& scale, const Matrix& unit_information,
                          const std::function<double(double)>& cutoff, const Matrix* observed) {
  const Eigen::Index n = q.rows();
  const Eigen::Index f = q.cols();
  EstimableCovariance out;
  Matrix m = q.transpose() * unit_information * q;
  m = 0.5 * (m + m.transpose()).eval();
  const Eigen::SelfAdjointEigenSolver<Matrix> eigen(m);
  const Vector& lambda = eigen.eigenvalues();  // ascending
  const double below = cutoff(lambda(f - 1));
  Eigen::Index flats = 0;
  while (flats < f && !(lambda(flats) > below)) ++flats;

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

}  // namespace

EstimableCovariance estimable_covariance(const Matrix& free, const Matrix& expected, const Matrix* observed,
                                         const std::vector<bool>& held) {
  const Eigen::Index n = expected.rows();
  const Eigen::Index f = free.cols();
  Vector scale(n);
  for (Eigen::Index j = 0; j < n; ++j) scale(j) = expected(j, j) > 0.0 ? std::sqrt(expected(j, j)) : 1.0;
  // The free directions in the scaled coordinates, orthonormal.
  const Matrix q = f == 0 ? Matrix(n, 0)
                          : Matrix(Eigen::HouseholderQR<Matrix>(scale.asDiagonal() * free).householderQ() *
                                   Matrix::Identity(n, f));
  EstimableCovariance out;
  if (f == 0) {
    out.covariance.allocate(n, n);
  } else {
    const Matrix unit_information = scale.cwiseInverse().asDiagonal() * expected * scale.cwiseInverse().asDiagonal();
    out = split(q, scale, unit_information, [](double largest) { return flat_cutoff * largest; }, observed);
  }
  bool any = false;
  for (const bool h : held) any = any || h;
  if (any) {
    scoring_engine::Estimability& e = out.estimability;
    e.held.allocate(n);
    for (Eigen::Index j = 0; j < n; ++j) e.held(j + 1) = held[static_cast<std::size_t>(j)] ? 1 : 0;
    e.free = to_farray(q);
    e.scale.allocate(n);
    for (Eigen::Index j = 0; j < n; ++j) e.scale(j + 1) = scale(j);
  }
  return out;
}

EstimableCovariance difference_covariance(const Matrix& information, double resolution) {
  const Eigen::Index n = information.rows();
  if (n == 0) return {};
  const Matrix identity = Matrix::Identity(n, n);
  return split(identity, Vector::Ones(n), information, [resolution](double) { return resolution; }, &information);
}

EstimableCovariance nothing_estimable(int32_t n) {
  EstimableCovariance out;
  out.covariance.allocate(n, n);
  out.estimability.flat = to_farray(Matrix::Identity(n, n));
  out.estimability.scale.allocate(n);
  out.estimability.scale.fill(1.0);
  return out;
}

void warn_inseparable(const scoring_engine::Estimability& estimability, int32_t n,
                      const std::function<int32_t(int32_t)>& number, const std::function<std::string(int32_t)>& name) {
  if (estimability.regular()) return;
  std::vector<std::string> lines{
      msg::cat(msg::warning_head, "THE DATA CANNOT SEPARATE THE PARAMETERS BELOW: THE LOG-LIKELIHOOD STAYS"),
      " THE SAME ALONG COMBINATIONS OF THEM, SO THEIR ESTIMATES ARE ONE CHOICE AMONG MANY AND",
      " THE REPORTS SHOW THEM AS NOT ESTIMABLE, WITHOUT A STANDARD ERROR."};
  for (int32_t j = 1; j <= n; ++j) {
    if (estimability.estimable(j)) continue;
    const int32_t k = number(j);
    lines.push_back((k > 0 ? fmt::format("(I4)", {int64_t{k}}) : std::string(4, ' ')) + "  " + name(j));
  }
  msg::write(msg::Route::OutputOnly, std::vector<fmt::Item>(lines.begin(), lines.end()));
}

}  // namespace parlix::optimize
