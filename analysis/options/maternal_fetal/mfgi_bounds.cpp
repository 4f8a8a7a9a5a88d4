#include "options/maternal_fetal/mfgi_bounds.h"

#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include <cmath>

#include "model/likelihood_differences.h"

namespace parlix::maternal_fetal {
namespace {

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

constexpr double probe = 1.0;             // the length of the moves that test a direction
constexpr double in_ridge = 0.01;         // the least squared length of an element's vector in the ridge
constexpr double moves_with = 1.0 / 3.0;  // a fellow's move, relative to the element's own

// The largest curvature along a ridge where a search stops: there the curvature falls into the
// noise of the differences (which grows with the size of the log-likelihood), and the search can
// no longer tell where to step.
double ridge_curvature(double maximum) { return 1.0e-5 * (1.0 + std::abs(maximum)); }

// How far below a value another still counts as level with it: rounding, well below any change
// that information in the data makes over a unit.
double level(double value) { return 1.0e-9 * (1.0 + std::abs(value)); }

// The entries `free` of `base` replaced by y.
Point with_values(const Point& base, const std::vector<int32_t>& free, const Vector& y) {
  Point w = base;
  for (std::size_t i = 0; i < free.size(); ++i) w(free[i]) = y(static_cast<Eigen::Index>(i));
  return w;
}

// The log-likelihood at `at` moved by plus (`up`) and minus (`down`) `u` over the entries
// `free`; false when an evaluation failed.
bool probe_both_ways(const PointLoglikelihood& loglikelihood, const Point& at, const std::vector<int32_t>& free,
                     const Vector& u, double& up, double& down) {
  Vector x(u.size());
  for (std::size_t i = 0; i < free.size(); ++i) x(static_cast<Eigen::Index>(i)) = at(free[i]);
  return loglikelihood(with_values(at, free, x + probe * u), up) &&
         loglikelihood(with_values(at, free, x - probe * u), down);
}

}  // namespace

ShapeAnalysis shape_at_search_end(const PointLoglikelihood& loglikelihood, const Point& estimates, double maximum,
                                  const Point& null, const std::vector<int32_t>& free) {
  ShapeAnalysis out;
  out.entry.assign(static_cast<std::size_t>(estimates.size() + 1), ElementShape{});
  const Eigen::Index n = static_cast<Eigen::Index>(free.size());
  const optimize::DifferenceLikelihood likelihood(
      [&](const Vector& y, double& value) { return loglikelihood(with_values(estimates, free, y), value); });
  Vector x(n);
  for (Eigen::Index i = 0; i < n; ++i) x(i) = estimates(free[static_cast<std::size_t>(i)]);
  Matrix information;
  if (!likelihood.information(x, maximum, information)) return out;

  // The span of the eigenvectors of nearly null curvature.
  const Eigen::SelfAdjointEigenSolver<Matrix> solver(information);
  Matrix ridge(n, 0);
  for (Eigen::Index j = 0; j < n; ++j) {
    if (solver.eigenvalues()(j) > ridge_curvature(maximum)) continue;
    ridge.conservativeResize(n, ridge.cols() + 1);
    ridge.col(ridge.cols() - 1) = solver.eigenvectors().col(j);
  }
  const Matrix projection = ridge * ridge.transpose();

  for (Eigen::Index i = 0; i < n; ++i) {
    const Vector p = projection.col(i);
    if (p(i) <= in_ridge) continue;
    ElementShape& shape = out.entry[static_cast<std::size_t>(free[static_cast<std::size_t>(i)])];
    const Vector u = p / p.norm();
    double up = 0.0, down = 0.0;
    if (!probe_both_ways(loglikelihood, estimates, free, u, up, down)) return out;
    shape.shape = Shape::level;
    int32_t sign = 1;
    if (std::max(up, down) >= maximum - level(maximum)) {
      double null_value = 0.0, null_up = 0.0, null_down = 0.0;
      if (!loglikelihood(null, null_value) || !probe_both_ways(loglikelihood, null, free, u, null_up, null_down))
        return out;
      const bool constant = std::abs(null_up - null_value) <= level(null_value) &&
                            std::abs(null_down - null_value) <= level(null_value);
      if (!constant) {
        shape.shape = Shape::rises;
        sign = std::abs(up - down) > level(maximum) ? (up > down ? 1 : -1) : (p.dot(x) >= 0.0 ? 1 : -1);
        shape.sign = sign;
      }
    }
    shape.direction.assign(out.entry.size(), 0.0);
    for (Eigen::Index j = 0; j < n; ++j) {
      shape.direction[static_cast<std::size_t>(free[static_cast<std::size_t>(j)])] = sign * u(j);
      if (j == i || std::abs(p(j)) <= moves_with * p(i)) continue;
      (p(j) * sign > 0.0 ? shape.grow : shape.fall).push_back(free[static_cast<std::size_t>(j)]);
    }
  }
  out.computed = true;
  return out;
}

bool depends_on(const PointLoglikelihood& loglikelihood, const Point& at, double value, int32_t k, bool& computed) {
  computed = false;
  for (const double step : {probe, -probe}) {
    Point moved = at;
    moved(k) += step;
    double changed = 0.0;
    if (!loglikelihood(moved, changed)) return false;
    if (std::abs(changed - value) > level(value)) {
      computed = true;
      return true;
    }
  }
  computed = true;
  return false;
}

}  // namespace parlix::maternal_fetal
