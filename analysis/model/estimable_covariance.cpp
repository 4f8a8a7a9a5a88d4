#include "model/estimable_covariance.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/LU>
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

// The directions on which the observed information is taken: besides the flat directions (columns
// `flat` in ψ) a complement of them among the free ones (the columns q), orthogonal to them in the
// parameters' own coordinates and of unit length in ψ; `estimable` (the complement orthogonal in ψ)
// when there is no flat direction or no such complement is found. Any complement gives the same
// covariance of what the data determine, since the log-likelihood is flat along the flat directions;
// the one orthogonal in ψ does not do so in its rounding: where a flat direction moves a loading
// whose information vanishes with it (the leading loading of a factor at the end of a ridge, whose
// unit in ψ is hundreds of times its size), it moves that loading far as well, and the observed
// information along it is the sum of large terms that cancel.
Matrix complement(const Matrix& frame, const Matrix& q, const Matrix& flat, const Matrix& estimable) {
  if (flat.cols() == 0) return estimable;
  const Matrix across = (frame * flat).transpose() * (frame * q);
  const Matrix kernel = Eigen::FullPivLU<Matrix>(across).kernel();
  if (kernel.cols() != estimable.cols()) return estimable;
  Matrix out = q * Eigen::HouseholderQR<Matrix>(kernel).householderQ() * Matrix::Identity(kernel.rows(), kernel.cols());
  for (Eigen::Index c = 0; c < out.cols(); ++c) out.col(c).normalize();
  return out;
}

// The split of the information `on_free` on the orthonormal columns q of coordinates ψ (δθ =
// frame·δψ): the eigenvalues at or below `cutoff(largest)` span the flat directions, and the
// covariance is taken on the others (see estimable_covariance), from the observed information on
// them when it is positive definite there.
EstimableCovariance split(const Matrix& frame, const Matrix& q, const Matrix& on_free,
                          const std::function<double(double)>& cutoff, const ObservedOn& observed) {
  const Eigen::Index n = q.rows();
  const Eigen::Index f = q.cols();
  EstimableCovariance out;
  const Matrix m = 0.5 * (on_free + on_free.transpose());
  const Eigen::SelfAdjointEigenSolver<Matrix> eigen(m);
  const Vector& lambda = eigen.eigenvalues();  // ascending
  const double below = cutoff(lambda(f - 1));
  Eigen::Index flats = 0;
  while (flats < f && !(lambda(flats) > below)) ++flats;

  if (flats > 0) {
    out.estimability.flat = to_farray(q * eigen.eigenvectors().leftCols(flats));
    out.estimability.frame = to_farray(frame);
  }
  const Eigen::Index kept = f - flats;
  // The estimable directions in ψ, and taken back to the parameters.
  const Matrix estimable = q * eigen.eigenvectors().rightCols(kept);
  const Matrix basis = frame * estimable;
  Matrix covariance = Matrix::Zero(n, n);
  bool done = false;
  if (kept > 0) {
    const Matrix measured = complement(frame, q, q * eigen.eigenvectors().leftCols(flats), estimable);
    if (const std::optional<Matrix> on_basis = observed(measured)) {
      const Matrix h = 0.5 * (*on_basis + on_basis->transpose());
      const Eigen::LLT<Matrix> factor(h);
      if (factor.info() == Eigen::Success) {
        const Matrix moved = frame * measured;
        covariance = moved * factor.solve(moved.transpose());
        done = true;
      }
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

FreeInformation unit_information(const Matrix& along, const Matrix& free, const Matrix& expected) {
  const Eigen::Index n = expected.rows();
  const Eigen::Index f = free.cols();
  Vector scale(n);
  for (Eigen::Index j = 0; j < n; ++j) scale(j) = expected(j, j) > 0.0 ? std::sqrt(expected(j, j)) : 1.0;
  FreeInformation out;
  out.frame = along * scale.cwiseInverse().asDiagonal();
  // The free directions in ψ, orthonormal.
  out.free = f == 0 ? Matrix(n, 0)
                    : Matrix(Eigen::HouseholderQR<Matrix>(out.frame.partialPivLu().solve(free)).householderQ() *
                             Matrix::Identity(n, f));
  const Matrix unit = scale.cwiseInverse().asDiagonal() * expected * scale.cwiseInverse().asDiagonal();
  out.expected = out.free.transpose() * unit * out.free;
  return out;
}

EstimableCovariance estimable_covariance(const FreeInformation& information, const ObservedOn& observed,
                                         const std::vector<bool>& held) {
  const Eigen::Index n = information.frame.rows();
  EstimableCovariance out;
  if (information.free.cols() == 0) {
    out.covariance.allocate(n, n);
  } else {
    out = split(information.frame, information.free, information.expected,
                [](double largest) { return flat_cutoff * largest; }, observed);
  }
  bool any = false;
  for (const bool h : held) any = any || h;
  if (any) {
    scoring_engine::Estimability& e = out.estimability;
    e.held.allocate(n);
    for (Eigen::Index j = 0; j < n; ++j) e.held(j + 1) = held[static_cast<std::size_t>(j)] ? 1 : 0;
    e.free = to_farray(information.free);
    e.frame = to_farray(information.frame);
  }
  return out;
}

EstimableCovariance estimable_covariance(const Matrix& free, const Matrix& expected, const Matrix* observed,
                                         const std::vector<bool>& held) {
  const Eigen::Index n = expected.rows();
  const FreeInformation information = unit_information(Matrix::Identity(n, n), free, expected);
  // The observed information over the parameters, on directions in ψ.
  const ObservedOn on = [&](const Matrix& directions) -> std::optional<Matrix> {
    if (observed == nullptr) return std::nullopt;
    const Matrix moved = information.frame * directions;
    return Matrix(moved.transpose() * (*observed) * moved);
  };
  return estimable_covariance(information, on, held);
}

EstimableCovariance difference_covariance(const Matrix& information, double resolution) {
  const Eigen::Index n = information.rows();
  if (n == 0) return {};
  const Matrix identity = Matrix::Identity(n, n);
  return split(
      identity, identity, information, [resolution](double) { return resolution; },
      [&information](const Matrix& directions) {
        return std::optional<Matrix>(directions.transpose() * information * directions);
      });
}

EstimableCovariance nothing_estimable(int32_t n) {
  EstimableCovariance out;
  out.covariance.allocate(n, n);
  out.estimability.flat = to_farray(Matrix::Identity(n, n));
  out.estimability.frame = to_farray(Matrix::Identity(n, n));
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
