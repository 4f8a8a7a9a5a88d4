#include "model/likelihood_differences.h"

#include <Eigen/Eigenvalues>

#include <cmath>
#include <limits>
#include <vector>

#include "host/core/messages.h"

namespace parlix::optimize {
namespace {

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

constexpr double score_step = 1.0e-5;  // difference step of the score

}  // namespace

bool DifferenceLikelihood::score(const Vector& x, double fx, Vector& g) const {
  const double h = score_step;
  const Eigen::Index n = x.size();
  g.resize(n);
  for (Eigen::Index i = 0; i < n; ++i) {
    Vector y = x;
    double a = 0.0, b = 0.0;
    if (x(i) - lower_ >= h) {
      y(i) = x(i) + h;
      if (!value(y, a)) return false;
      y(i) = x(i) - h;
      if (!value(y, b)) return false;
      g(i) = (a - b) / (2.0 * h);
    } else {
      y(i) = x(i) + h;
      if (!value(y, a)) return false;
      y(i) = x(i) + 2.0 * h;
      if (!value(y, b)) return false;
      g(i) = (-3.0 * fx + 4.0 * a - b) / (2.0 * h);
    }
  }
  return true;
}

bool DifferenceLikelihood::information(const Vector& x, double fx, Matrix& a) const {
  const double h = information_step;
  const Eigen::Index n = x.size();
  a.resize(n, n);
  std::vector<bool> central(static_cast<std::size_t>(n));
  for (Eigen::Index i = 0; i < n; ++i) central[static_cast<std::size_t>(i)] = x(i) - lower_ >= 2.0 * h;
  Vector up(n), down(n);
  for (Eigen::Index i = 0; i < n; ++i) {
    Vector y = x;
    y(i) = x(i) + h;
    if (!value(y, up(i))) return false;
    if (central[static_cast<std::size_t>(i)]) {
      y(i) = x(i) - h;
      if (!value(y, down(i))) return false;
      a(i, i) = -(up(i) - 2.0 * fx + down(i)) / (h * h);
    } else {
      double twice = 0.0;
      y(i) = x(i) + 2.0 * h;
      if (!value(y, twice)) return false;
      a(i, i) = -(twice - 2.0 * up(i) + fx) / (h * h);
    }
  }
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = i + 1; j < n; ++j) {
      Vector y = x;
      double v = 0.0;
      if (central[static_cast<std::size_t>(i)] && central[static_cast<std::size_t>(j)]) {
        double pp = 0.0, pm = 0.0, mp = 0.0, mm = 0.0;
        y(i) = x(i) + h, y(j) = x(j) + h;
        if (!value(y, pp)) return false;
        y(j) = x(j) - h;
        if (!value(y, pm)) return false;
        y(i) = x(i) - h;
        if (!value(y, mm)) return false;
        y(j) = x(j) + h;
        if (!value(y, mp)) return false;
        v = (pp - pm - mp + mm) / (4.0 * h * h);
      } else {
        double pp = 0.0;
        y(i) = x(i) + h, y(j) = x(j) + h;
        if (!value(y, pp)) return false;
        v = (pp - up(i) - up(j) + fx) / (h * h);
      }
      a(i, j) = a(j, i) = -v;
    }
  }
  return true;
}

double resolved_curvature(double fx, double step) {
  return 40.0 * std::numeric_limits<double>::epsilon() * (1.0 + std::abs(fx)) / (step * step);
}

Matrix reduced_inverse(const Matrix& m, bool& definite) {
  definite = true;
  if (m.size() == 0) return Matrix(m.rows(), m.cols());
  Eigen::SelfAdjointEigenSolver<Matrix> solver(m);
  const Vector& values = solver.eigenvalues();
  const double largest = std::abs(values.maxCoeff());
  Vector inverse = Vector::Zero(values.size());
  for (Eigen::Index k = 0; k < values.size(); ++k) {
    if (values(k) > 1.0e-12 * largest) inverse(k) = 1.0 / values(k);
    else definite = false;
  }
  return solver.eigenvectors() * inverse.asDiagonal() * solver.eigenvectors().transpose();
}

void warn_search_not_converged(int32_t iterations) {
  msg::write(msg::Route::OutputOnly,
             {msg::cat(msg::warning_head, "THE PARAMETER SEARCH DID NOT CONVERGE IN ",
                       msg::count_text(iterations, "ITERATION"), "; THE BEST ESTIMATES ARE REPORTED.")});
}

}  // namespace parlix::optimize
