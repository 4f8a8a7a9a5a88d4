#include "options/maternal_fetal/mfgi_bounds.h"

#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <Eigen/SVD>

#include <cmath>
#include <limits>

#include "model/likelihood_differences.h"
#include "options/maternal_fetal/mfgi_frequencies.h"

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

// Which way (+1 or -1) the likelihood rises along the direction `d` (over the entries `free`) from
// `at`: by its profile, the maximum over the entries that d barely moves (by at most a third of
// the most it moves one) with the others moved 1, 4, 16 and 64 units along d either way and held
// there, the shortest of the moves whose two sides differ by more than rounding, the higher as
// high as the maximum, deciding; 0 when none does (or a side cannot be evaluated). Moves of the
// entries alone would leave the ridge where it bends (a weight that grows without bound may need
// another to grow faster still), and the likelihood seen beside it says nothing of where it rises;
// where both sides are lower the fits did not follow the ridge and say nothing of its way either.
// A profile higher than the maximum `maximum` is kept in `out.higher`. False when the run stopped.
bool rising_side(const PointProfile& profile, const Point& at, const std::vector<int32_t>& free, const Vector& d,
                 double maximum, double size, int32_t& sign, ShapeAnalysis& out) {
  std::vector<int32_t> fitted;
  for (std::size_t j = 0; j < free.size(); ++j)
    if (std::abs(d(static_cast<Eigen::Index>(j))) <= moves_with * d.cwiseAbs().maxCoeff()) fitted.push_back(free[j]);
  sign = 0;
  for (double t = probe; t <= longest_probe; t *= 4.0) {
    double side[2] = {0.0, 0.0};
    for (const int32_t s : {0, 1}) {
      Point moved = at;
      for (std::size_t j = 0; j < free.size(); ++j) moved(free[j]) += (s == 0 ? t : -t) * d(static_cast<Eigen::Index>(j));
      if (!profile(moved, fitted, side[s])) return false;
      if (side[s] > std::max(maximum, out.higher_loglikelihood) + higher_by(maximum)) {
        out.higher = moved;
        out.higher_loglikelihood = side[s];
      }
    }
    if (!std::isfinite(side[0]) || !std::isfinite(side[1])) return true;
    if (std::max(side[0], side[1]) >= maximum - level(size) && std::abs(side[0] - side[1]) > level(size)) {
      sign = side[0] > side[1] ? 1 : -1;
      return true;
    }
  }
  return true;
}

// Whether the profile of entry `m` of `free` (an element) at its limit the way `sign` says (weight
// 0 as it falls, far_out beyond where it is as it grows), the other entries fitted again, is as
// high as the maximum. The likelihood rising without bound along a ridge reaches its supremum
// there; where the fits beside the ridge could not follow it (far out, the weights that would have
// to grow overflow) the profiles tell nothing, and this says so. True for a frequency's entry
// (its limit is not taken); `computed` false when the run stopped.
bool as_high_at_limit(const PointProfile& profile, const Point& at, const std::vector<int32_t>& free, std::size_t m,
                      int32_t sign, double maximum, bool& computed) {
  computed = true;
  if (free[m] >= first_log_ratio) return true;
  std::vector<int32_t> others = free;
  others.erase(others.begin() + static_cast<std::ptrdiff_t>(m));
  Point limit = at;
  limit(free[m]) = sign < 0 ? -std::numeric_limits<double>::infinity() : std::max(at(free[m]), 0.0) + far_out;
  double value = 0.0;
  computed = profile(limit, others, value);
  return computed && value >= maximum - higher_by(maximum);
}

}  // namespace

ShapeAnalysis shape_at_search_end(const PointLoglikelihood& loglikelihood, const PointProfile& profile,
                                  const Point& estimates, double maximum, double size, const Point& null,
                                  const std::vector<int32_t>& free) {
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
  // ridge runs off one way, the same for all its rows: the way its profile rises, else the way the
  // search travelled from the null values, within the span of the ridge's projections.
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
    // The ridge runs off the way its profile rises, if its leading entry's limit that way confirms it.
    Eigen::Index leading = members.front();
    for (const Eigen::Index m : members)
      if (std::abs(v(m)) > std::abs(v(leading))) leading = m;
    int32_t sign = 0;
    if (!rising_side(profile, estimates, free, v, maximum, size, sign, out)) return out;
    if (sign != 0) {
      bool computed = false;
      const int32_t way = sign * v(leading) > 0.0 ? 1 : -1;
      const bool confirmed =
          as_high_at_limit(profile, estimates, free, static_cast<std::size_t>(leading), way, maximum, computed);
      if (!computed) return out;
      if (confirmed && sign < 0) v = -v;
      if (!confirmed) sign = 0;
    }
    // A ridge whose profile does not rise away from the null values may not run off at all: the
    // search may have stepped over a maximum on the way, its other entries far from their best
    // then. The search from the ridge's entries back at their null values finds it.
    if (sign == 0 || v.dot(travelled) < 0.0) {
      Point back = estimates;
      for (const Eigen::Index m : members) back(free[static_cast<std::size_t>(m)]) = null(free[static_cast<std::size_t>(m)]);
      double value = 0.0;
      if (!profile(back, free, value)) return out;
      if (value > std::max(maximum, out.higher_loglikelihood) + higher_by(maximum)) {
        out.higher = back;
        out.higher_loglikelihood = value;
      }
    }
    // Where no profile tells, a leading element as high at weight 0 runs off as it falls;
    // otherwise the ridge runs off the way the search came.
    if (sign == 0 && free[static_cast<std::size_t>(leading)] < first_log_ratio) {
      bool computed = false;
      const bool falls =
          as_high_at_limit(profile, estimates, free, static_cast<std::size_t>(leading), -1, maximum, computed);
      if (!computed) return out;
      if (falls && v(leading) > 0.0) v = -v;
    }
    const double largest = std::abs(v(leading));
    for (const Eigen::Index m : members) {
      ElementShape& shape = out.entry[static_cast<std::size_t>(free[static_cast<std::size_t>(m)])];
      // An entry that barely moves as the ridge runs off is named by its own projection, the way
      // its own profile rises.
      const bool along = std::abs(v(m)) > moves_with * largest;
      Vector d = v;  // the way the likelihood rises
      if (!along) {
        const Vector u = projection.col(m) / projection.col(m).norm();
        int32_t s = 0;
        if (!rising_side(profile, estimates, free, u, maximum, size, s, out)) return out;
        bool computed = true;
        if (s != 0 &&
            !as_high_at_limit(profile, estimates, free, static_cast<std::size_t>(m), s * u(m) > 0.0 ? 1 : -1, maximum, computed))
          s = 0;
        if (!computed) return out;
        if (s == 0) {
          const bool falls = free[static_cast<std::size_t>(m)] < first_log_ratio &&
                             as_high_at_limit(profile, estimates, free, static_cast<std::size_t>(m), -1, maximum, computed);
          if (!computed) return out;
          s = falls ? (u(m) >= 0.0 ? -1 : 1) : u.dot(travelled) >= 0.0 ? 1 : -1;
        }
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
