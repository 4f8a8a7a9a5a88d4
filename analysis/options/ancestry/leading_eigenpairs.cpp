#include "options/ancestry/leading_eigenpairs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <Eigen/Eigenvalues>

#include "host/core/thread_pool.h"

namespace parlix::ancestry_option {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double kResidualTolerance = 1e-13;
// Iteration steps between two checks of the approximate eigenpairs.
constexpr Index kCheckInterval = 40;
// Rows of the product g x per task of the run's threads.
constexpr Index kProductRows = 64;

// A fixed vector of uniform entries on (-0.5, 0.5) from a 64-bit linear congruential sequence,
// different for every restart.
VectorXd start_vector(Index n, std::uint64_t restart) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull * (restart + 1);
  VectorXd v(n);
  for (Index i = 0; i < n; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    v(i) = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
  }
  return v;
}

// y = g x (x at `in`) for a symmetric g with both triangles filled: y(i) = g.col(i) . x, in fixed
// chunks of rows on the run's threads. Each sum runs over the column in eight interleaved partial
// sums, added up in one fixed order, so y does not depend on the threads or on where g lies.
void symmetric_product(const MatrixXd& g, const double* in, VectorXd& y) {
  const Index n = g.rows();
  y.resize(n);
  const Index full = n - n % 8;
  threads::parallel_for((n + kProductRows - 1) / kProductRows, [&](int64_t chunk, int32_t) {
    const Index last = std::min<Index>(n, (chunk + 1) * kProductRows);
    for (Index i = chunk * kProductRows; i < last; ++i) {
      const double* column = g.col(i).data();
      double sum[8] = {};
      for (Index j = 0; j < full; j += 8)
        for (Index l = 0; l < 8; ++l) sum[l] += column[j + l] * in[j + l];
      for (Index j = full; j < n; ++j) sum[j - full] += column[j] * in[j];
      y(i) = ((sum[0] + sum[1]) + (sum[2] + sum[3])) + ((sum[4] + sum[5]) + (sum[6] + sum[7]));
    }
  });
}

// Removes from w its parts along the first m columns of q, twice (one pass leaves rounding
// errors of the size of the parts removed); returns the norm of what is left.
double orthogonalise(const MatrixXd& q, Index m, VectorXd& w) {
  for (int pass = 0; pass < 2; ++pass) {
    const VectorXd parts = q.leftCols(m).transpose() * w;
    w.noalias() -= q.leftCols(m) * parts;
  }
  return w.norm();
}

}  // namespace

Eigenpairs leading_eigenpairs(const MatrixXd& g, Index k) {
  if (g.rows() > kFullSolverOrder)
    return tridiagonal_eigenpairs(g.rows(), [&g](const double* x, VectorXd& y) { symmetric_product(g, x, y); }, k);
  const Eigen::SelfAdjointEigenSolver<MatrixXd> solver(g);
  const Index n = g.rows();
  Eigenpairs out{VectorXd(k), MatrixXd(n, k)};
  for (Index q = 0; q < k; ++q) {
    out.values(q) = solver.eigenvalues()(n - 1 - q);
    out.vectors.col(q) = solver.eigenvectors().col(n - 1 - q);
  }
  return out;
}

Eigenpairs tridiagonal_eigenpairs(Index n, const SymmetricProduct& product, Index k) {
  MatrixXd q(n, std::min(n, std::max<Index>(4 * k, 2 * kCheckInterval)));
  VectorXd alpha(n);
  VectorXd beta = VectorXd::Zero(n);  // beta(j) joins basis vectors j and j + 1
  std::uint64_t restarts = 0;
  VectorXd w = start_vector(n, restarts);
  q.col(0) = w / w.norm();
  Eigen::SelfAdjointEigenSolver<MatrixXd> small_problem;
  double scale = 0.0;  // the largest |alpha| + beta so far: a lower bound of the norm of g
  for (Index m = 1;; ++m) {
    // Step m - 1: the product with the newest basis vector, orthogonalised against the basis.
    const Index j = m - 1;
    product(q.col(j).data(), w);
    alpha(j) = q.col(j).dot(w);
    double norm = orthogonalise(q, m, w);
    scale = std::max(scale, std::abs(alpha(j)) + norm);
    const bool full = m == n;
    const bool check = full || (m >= k && (m % kCheckInterval == 0));
    if (!full && norm <= 1e-12 * scale) {
      // An invariant subspace: go on from a new vector orthogonal to the basis.
      norm = 0.0;
      for (int attempt = 0; attempt < 8 && norm <= 1e-8; ++attempt) {
        w = start_vector(n, ++restarts);
        norm = orthogonalise(q, m, w) / std::sqrt(static_cast<double>(n));
      }
      beta(j) = 0.0;
      w /= w.norm();
    } else if (!full) {
      beta(j) = norm;
      w /= norm;
    }
    if (check) {
      small_problem.computeFromTridiagonal(alpha.head(m), beta.head(m - 1), Eigen::ComputeEigenvectors);
      const double largest = std::max(std::abs(small_problem.eigenvalues()(m - 1)), 1e-300);
      bool converged = true;
      for (Index p = 0; p < k && !full; ++p)
        converged = converged && std::abs(beta(j) * small_problem.eigenvectors()(m - 1, m - 1 - p)) <= kResidualTolerance * largest;
      if (full || converged) {
        Eigenpairs out{VectorXd(k), MatrixXd(n, k)};
        for (Index p = 0; p < k; ++p) {
          out.values(p) = small_problem.eigenvalues()(m - 1 - p);
          out.vectors.col(p) = q.leftCols(m) * small_problem.eigenvectors().col(m - 1 - p);
        }
        return out;
      }
    }
    if (m == q.cols()) q.conservativeResize(Eigen::NoChange, std::min(n, 2 * q.cols()));
    q.col(m) = w;
  }
}

}  // namespace parlix::ancestry_option
