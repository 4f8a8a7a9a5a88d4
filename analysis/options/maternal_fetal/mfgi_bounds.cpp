#include "options/maternal_fetal/mfgi_bounds.h"

#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <Eigen/SVD>

#include <cmath>
#include <limits>

#include "model/likelihood_differences.h"

namespace parlix::maternal_fetal {
namespace {

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

constexpr double probe = 1.0;             // the length of the moves that test a direction
constexpr double in_ridge = 0.01;         // the least squared length of an element's vector in the ridge
constexpr double moves_with = 1.0 / 3.0;  // a fellow's move, relative to the element's own
constexpr double coupled = 0.1;           // the least |P(a, b)| / sqrt(P(a, a) P(b, b)) of two entries of one ridge

// The largest curvature along a ridge where a search stops: there the curvature falls into the
// noise of the differences, and the search can no longer tell where to step. That noise grows
// with the size of the log-likelihood and, far out where the weights are huge, with the size of
// the numbers whose difference it is (`size`): ten times their rounding over the square of the
// step of the differences (1e-4).
double ridge_curvature(double maximum, double size) {
  return std::max(1.0e-5 * (1.0 + std::abs(maximum)), 10.0 * std::numeric_limits<double>::epsilon() * size / 1.0e-8);
}

// How far below a value another still counts as level with it: rounding, well below any change
// that information in the data makes over a unit.
double level(double value) { return 1.0e-9 * (1.0 + std::abs(value)); }

// The longest move of the probes that tell which way the likelihood rises along a ridge on which
// it is level over a unit either way: 1, 4, 16 and 64 units.
constexpr double longest_probe = 64.0;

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

// Which way along u (+1 or -1) the likelihood rises from `at`, where it is `up` and `down` a
// probe either way: the side that is higher by more than rounding at the shortest of the probes
// 1, 4, 16 and 64 that tells them apart; 0 when none does (or, beyond some probe, a side cannot
// be evaluated: that says nothing of the likelihood). False when the run stopped.
bool rising_side(const PointLoglikelihood& loglikelihood, const Point& at, const std::vector<int32_t>& free,
                 const Vector& u, double up, double down, double size, int32_t& sign) {
  for (double t = probe; ; t *= 4.0) {
    if (std::isfinite(up) && std::isfinite(down) && std::abs(up - down) > level(size)) {
      sign = up > down ? 1 : -1;
      return true;
    }
    if (!std::isfinite(up) || !std::isfinite(down) || t >= longest_probe) break;
    if (!probe_both_ways(loglikelihood, at, free, 4.0 * t * u, up, down)) return false;
  }
  sign = 0;
  return true;
}

}  // namespace

ShapeAnalysis shape_at_search_end(const PointLoglikelihood& loglikelihood, const Point& estimates, double maximum,
                                  double size, const Point& null, const std::vector<int32_t>& free) {
  size = std::max(std::abs(maximum), size);
  ShapeAnalysis out;
  out.entry.assign(static_cast<std::size_t>(estimates.size() + 1), ElementShape{});
  const Eigen::Index n = static_cast<Eigen::Index>(free.size());
  const optimize::DifferenceLikelihood likelihood(
      [&](const Vector& y, double& value) {
        return loglikelihood(with_values(estimates, free, y), value) && std::isfinite(value);
      });
  Vector x(n);
  for (Eigen::Index i = 0; i < n; ++i) x(i) = estimates(free[static_cast<std::size_t>(i)]);
  Matrix information;
  if (!likelihood.information(x, maximum, information)) return out;

  // The span of the eigenvectors of nearly null curvature.
  const Eigen::SelfAdjointEigenSolver<Matrix> solver(information);
  Matrix ridge(n, 0);
  for (Eigen::Index j = 0; j < n; ++j) {
    if (solver.eigenvalues()(j) > ridge_curvature(maximum, size)) continue;
    ridge.conservativeResize(n, ridge.cols() + 1);
    ridge.col(ridge.cols() - 1) = solver.eigenvectors().col(j);
  }
  const Matrix projection = ridge * ridge.transpose();

  // Each entry in the span: level when the likelihood falls both ways along its projection, else
  // rising (unless constant along it at the null values too).
  std::vector<bool> rising(static_cast<std::size_t>(n), false);
  for (Eigen::Index i = 0; i < n; ++i) {
    const Vector p = projection.col(i);
    if (p(i) <= in_ridge) continue;
    ElementShape& shape = out.entry[static_cast<std::size_t>(free[static_cast<std::size_t>(i)])];
    const Vector u = p / p.norm();
    double up = 0.0, down = 0.0;
    if (!probe_both_ways(loglikelihood, estimates, free, u, up, down)) return out;
    shape.shape = Shape::level;
    if (std::max(up, down) >= maximum - level(size)) {
      double null_value = 0.0, null_up = 0.0, null_down = 0.0;
      if (!loglikelihood(null, null_value) || !probe_both_ways(loglikelihood, null, free, u, null_up, null_down))
        return out;
      const bool constant = std::abs(null_up - null_value) <= level(null_value) &&
                            std::abs(null_down - null_value) <= level(null_value);
      if (!constant) shape.shape = Shape::rises, rising[static_cast<std::size_t>(i)] = true;
    }
    if (shape.shape == Shape::level) {
      shape.direction.assign(out.entry.size(), 0.0);
      for (Eigen::Index j = 0; j < n; ++j) {
        shape.direction[static_cast<std::size_t>(free[static_cast<std::size_t>(j)])] = u(j);
        if (j == i || std::abs(p(j)) <= moves_with * p(i)) continue;
        (p(j) > 0.0 ? shape.grow : shape.fall).push_back(free[static_cast<std::size_t>(j)]);
      }
    }
  }

  // The rising entries fall into ridges: those whose projections on the span are coupled. Each
  // ridge runs off one way, the same for all its rows: the way the search travelled from the null
  // values, within the span of the ridge's projections, or back when the likelihood is shown to
  // be higher that way.
  Vector from(n);
  for (Eigen::Index j = 0; j < n; ++j) from(j) = null(free[static_cast<std::size_t>(j)]);
  const Vector travelled = (x - from).unaryExpr([](double v) { return std::isfinite(v) ? v : 0.0; });
  std::vector<int32_t> ridge_of(static_cast<std::size_t>(n), -1);
  int32_t ridges = 0;
  for (Eigen::Index i = 0; i < n; ++i) {
    if (!rising[static_cast<std::size_t>(i)] || ridge_of[static_cast<std::size_t>(i)] >= 0) continue;
    std::vector<Eigen::Index> members{i};
    ridge_of[static_cast<std::size_t>(i)] = ridges;
    for (std::size_t m = 0; m < members.size(); ++m) {
      const Eigen::Index a = members[m];
      for (Eigen::Index b = 0; b < n; ++b) {
        if (!rising[static_cast<std::size_t>(b)] || ridge_of[static_cast<std::size_t>(b)] >= 0) continue;
        if (std::abs(projection(a, b)) <= coupled * std::sqrt(projection(a, a) * projection(b, b))) continue;
        ridge_of[static_cast<std::size_t>(b)] = ridges;
        members.push_back(b);
      }
    }
    ++ridges;
    Matrix columns(n, static_cast<Eigen::Index>(members.size()));
    for (std::size_t m = 0; m < members.size(); ++m) columns.col(static_cast<Eigen::Index>(m)) = projection.col(members[m]);
    const Eigen::JacobiSVD<Matrix> svd(columns, Eigen::ComputeThinU);
    Eigen::Index rank = 0;
    while (rank < svd.singularValues().size() && svd.singularValues()(rank) > 1e-6 * svd.singularValues()(0)) ++rank;
    const Matrix basis = svd.matrixU().leftCols(rank);
    Vector v = basis * (basis.transpose() * travelled);
    if (!(v.norm() > 1e-6 * std::max(1.0, travelled.norm()))) v = projection.col(i);
    v /= v.norm();
    double up = 0.0, down = 0.0;
    int32_t sign = 0;
    if (!probe_both_ways(loglikelihood, estimates, free, v, up, down) ||
        !rising_side(loglikelihood, estimates, free, v, up, down, size, sign))
      return out;
    if (sign < 0) v = -v;
    double largest = 0.0;
    for (const Eigen::Index m : members) largest = std::max(largest, std::abs(v(m)));
    for (const Eigen::Index m : members) {
      ElementShape& shape = out.entry[static_cast<std::size_t>(free[static_cast<std::size_t>(m)])];
      // An entry that barely moves as the ridge runs off is named by its own projection.
      const bool along = std::abs(v(m)) > moves_with * largest;
      Vector d = v;  // the way the likelihood rises
      if (!along) {
        const Vector u = projection.col(m) / projection.col(m).norm();
        double u_up = 0.0, u_down = 0.0;
        int32_t s = 0;
        if (!probe_both_ways(loglikelihood, estimates, free, u, u_up, u_down) ||
            !rising_side(loglikelihood, estimates, free, u, u_up, u_down, size, s))
          return out;
        if (s == 0) s = u.dot(travelled) >= 0.0 ? 1 : -1;
        d = s * u;
      }
      shape.sign = d(m) >= 0.0 ? 1 : -1;
      shape.direction.assign(out.entry.size(), 0.0);
      for (Eigen::Index j = 0; j < n; ++j) {
        shape.direction[static_cast<std::size_t>(free[static_cast<std::size_t>(j)])] = d(j);
        if (j == m || std::abs(d(j)) <= moves_with * std::abs(d(m))) continue;
        (d(j) > 0.0 ? shape.grow : shape.fall).push_back(free[static_cast<std::size_t>(j)]);
      }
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
