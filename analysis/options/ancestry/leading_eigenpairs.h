// The k largest eigenvalues of a symmetric positive semi-definite matrix and their eigenvectors.
// Small matrices go to the full symmetric eigensolver. Larger ones are reduced to tridiagonal
// form by the three-term iteration with full reorthogonalisation from a fixed start vector: the
// basis of repeated products grows until the residual of each of the k leading approximate
// eigenpairs is below 1e-13 of the largest approximate eigenvalue (or the basis spans the whole
// space), so only the leading part of the spectrum is ever resolved.
// An invariant subspace met on the way is left with a new start vector orthogonal to the basis.
// The products with the matrix run on the run's threads, with the same sums for every thread
// count.
#pragma once

#include <functional>

#include <Eigen/Core>

namespace parlix::ancestry_option {

struct Eigenpairs {
  Eigen::VectorXd values;   // decreasing
  Eigen::MatrixXd vectors;  // unit columns, in the order of values
};

// Matrices up to this order take the full solver.
inline constexpr Eigen::Index kFullSolverOrder = 400;

// k <= g.rows(); g symmetric with both triangles filled (the full solver reads the lower one).
[[nodiscard]] Eigenpairs leading_eigenpairs(const Eigen::MatrixXd& g, Eigen::Index k);

// y = g x for the symmetric matrix g of the tridiagonal iteration (x has g's order, y is resized to it).
using SymmetricProduct = std::function<void(const double* x, Eigen::VectorXd& y)>;

// The same by the tridiagonal iteration whatever the order n, g met only through its products.
[[nodiscard]] Eigenpairs tridiagonal_eigenpairs(Eigen::Index n, const SymmetricProduct& product, Eigen::Index k);

}  // namespace parlix::ancestry_option
