#include "options/maternal_fetal/mfgi_bounds.h"

#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/likelihood_differences.h"
#include "options/maternal_fetal/mfgi_frequencies.h"

namespace parlix::maternal_fetal {
namespace {

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

constexpr double probe = 1.0;              // the length of the moves that test whether the likelihood depends on an entry
constexpr double in_ridge = 0.01;          // the least squared length of an entry's vector in the span of flat directions
constexpr double moves_with = 1.0 / 3.0;   // a fellow's move, relative to the entry's own
constexpr double falls_with = 1.0 / 20.0;  // the fall of a falling frequency's log, relative to the element's move
constexpr double minus_infinity = -std::numeric_limits<double>::infinity();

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

// The entries `free` of `base` replaced by y.
Point with_values(const Point& base, const std::vector<int32_t>& free, const Vector& y) {
  Point w = base;
  for (std::size_t i = 0; i < free.size(); ++i) w(free[i]) = y(static_cast<Eigen::Index>(i));
  return w;
}

// The entry's move between two points, 0 where either is not finite.
double moved(const Point& from, const Point& to, int32_t j) {
  const double d = to(j) - from(j);
  return std::isfinite(d) ? d : 0.0;
}

// The span of the directions along which the observed information at `estimates` (over its
// finite entries among `entries`, by differences) is nearly null, as the projection on it of each
// entry's unit vector: P(i, j) for the i-th and j-th of `finite`. False when the differences
// reach a point that cannot be evaluated.
bool flat_span(const PointLoglikelihood& loglikelihood, const Point& estimates, double maximum, double size,
               const std::vector<int32_t>& finite, Matrix& projection) {
  const Eigen::Index n = static_cast<Eigen::Index>(finite.size());
  projection = Matrix::Zero(n, n);
  if (n == 0) return true;
  const optimize::DifferenceLikelihood likelihood([&](const Vector& y, double& value) {
    return loglikelihood(with_values(estimates, finite, y), value) && std::isfinite(value);
  });
  Vector x(n);
  for (Eigen::Index i = 0; i < n; ++i) x(i) = estimates(finite[static_cast<std::size_t>(i)]);
  Matrix information;
  if (!likelihood.information(x, maximum, information)) return false;
  const Eigen::SelfAdjointEigenSolver<Matrix> solver(information);
  Matrix ridge(n, 0);
  for (Eigen::Index j = 0; j < n; ++j) {
    if (solver.eigenvalues()(j) > ridge_curvature(maximum, size)) continue;
    ridge.conservativeResize(n, ridge.cols() + 1);
    ridge.col(ridge.cols() - 1) = solver.eigenvectors().col(j);
  }
  projection = ridge * ridge.transpose();
  return true;
}

// Adds `k` to the side of `shape` given by `grows`, unless either side names it already.
void name_in(ElementShape& shape, int32_t k, bool grows) {
  for (const std::vector<int32_t>* side : {&shape.grow, &shape.fall})
    if (std::find(side->begin(), side->end(), k) != side->end()) return;
  (grows ? shape.grow : shape.fall).push_back(k);
}

}  // namespace

bool ProfileProbes::fit_others(Point& point, const std::vector<int32_t>& held, double& value) {
  std::vector<int32_t> others;
  for (const int32_t j : entries_)
    if (std::find(held.begin(), held.end(), j) == held.end() && std::isfinite(point(j))) others.push_back(j);
  return profile_(point, others, value);
}

const ProfileProbes::Probe* ProfileProbes::fitted(Taken& taken, const Point& from, int32_t k, double v) {
  const std::pair<int32_t, double> key{k, v};
  const auto found = taken.find(key);
  if (found != taken.end()) return &found->second;
  Probe profile;
  profile.point = from;
  profile.point(k) = v;
  if (!fit_others(profile.point, {k}, profile.value)) return nullptr;
  return &taken.emplace(key, std::move(profile)).first->second;
}

const ProfileProbes::Probe* ProfileProbes::at(int32_t k, double v, double enough) {
  const Probe* near_top = fitted(from_top_, top_, k, v);
  if (near_top == nullptr || near_top->value >= enough) return near_top;
  const bool far = std::any_of(entries_.begin(), entries_.end(), [&](int32_t j) {
    return j != k && !(std::abs(top_(j) - null_(j)) <= moderate);
  });
  if (!far) return near_top;
  const Probe* near_null = fitted(from_null_, null_, k, v);
  if (near_null == nullptr) return nullptr;
  return near_null->value > near_top->value ? near_null : near_top;
}

ShapeAnalysis shapes_of_the_supremum(ProfileProbes& probes, const PointLoglikelihood& loglikelihood,
                                     const Point& estimates, double maximum, double size, bool climbs) {
  size = std::max(std::abs(maximum), size);
  ShapeAnalysis out;
  out.entry.assign(static_cast<std::size_t>(estimates.size() + 1), ElementShape{});
  const std::vector<int32_t>& entries = probes.entries();
  const Point& null = probes.null();
  const double tolerance = higher_by(maximum);

  // Whether the profile of entry k at v is as high as the maximum; a higher one ends the look
  // (out.higher). False when the run stopped or a profile was higher.
  bool higher = false;
  auto as_high = [&](int32_t k, double v, bool& high) {
    const ProfileProbes::Probe* taken = probes.at(k, v, maximum - tolerance);
    if (taken == nullptr) return false;
    if (climbs && taken->value > maximum + tolerance) {
      out.higher = taken->point;
      out.higher_loglikelihood = taken->value;
      higher = true;
      return false;
    }
    high = taken->value >= maximum - tolerance;
    return true;
  };
  auto stopped = [&]() {
    out.computed = higher;  // a higher profile is a result, a stop is not
    return out;
  };

  // The flat directions where the search ended, over the entries finite there.
  std::vector<int32_t> finite;
  for (const int32_t k : entries)
    if (std::isfinite(estimates(k))) finite.push_back(k);
  Matrix projection;
  if (!flat_span(loglikelihood, estimates, maximum, size, finite, projection)) return out;
  auto finite_index = [&](int32_t k) {
    return static_cast<Eigen::Index>(std::find(finite.begin(), finite.end(), k) - finite.begin());
  };

  for (const int32_t k : entries) {
    ElementShape& shape = out.entry[static_cast<std::size_t>(k)];
    const bool ratio = k >= first_log_ratio;
    const double o = null(k);
    bool at_zero = false, low = false, high = false;
    if (!ratio && !as_high(k, minus_infinity, at_zero)) return stopped();
    if (!at_zero && !as_high(k, o - far_out, low)) return stopped();
    if (!as_high(k, o + far_out, high)) return stopped();
    low = low || at_zero;
    if (low || high) {
      bool mid = false;
      for (const double v : {o - moderate, o, o + moderate}) {
        bool here = false;
        if (!as_high(k, v, here)) return stopped();
        mid = mid || here;
      }
      if (mid || (low && high && !at_zero)) {
        shape.shape = Shape::level;
      } else if (at_zero) {
        shape.shape = Shape::limit;
      } else {
        shape.shape = Shape::rises;
        shape.sign = low ? -1 : 1;
      }
      continue;
    }
    // As high nowhere but where the search ended: a peak, unless the likelihood is flat there
    // (where the search ended at weight 0, the profile there is where it ended).
    const double x = estimates(k);
    if (!std::isfinite(x)) {
      shape.shape = Shape::limit;
      continue;
    }
    const Eigen::Index i = finite_index(k);
    if (projection(i, i) <= in_ridge) continue;  // a peak
    if (std::abs(x - o) <= moderate) {
      shape.shape = Shape::level;
    } else {
      shape.shape = Shape::rises;
      shape.sign = x > o ? 1 : -1;
    }
  }

  // The entries each runs off with, or lies in a valley with.
  for (const int32_t k : entries) {
    ElementShape& shape = out.entry[static_cast<std::size_t>(k)];
    if (shape.shape != Shape::rises && shape.shape != Shape::level) continue;
    const double o = null(k);
    // The two points whose entries are compared: for an entry that runs off, its profile at
    // `moderate` its way and where the search ended, far out (the way from one to the other is the
    // way the ridge runs; near the supremum, where every weight is huge, the likelihood is flat,
    // and the fits there do not show which entries must move together); for a level one, its
    // profile at the two farthest apart fixed values at which it is as high.
    Point a, b;
    bool compared = true;
    if (shape.shape == Shape::rises) {
      const ProfileProbes::Probe* near = probes.at(k, o + shape.sign * moderate, maximum - tolerance);
      if (near == nullptr) return stopped();
      a = near->point;
      b = estimates;
    } else {
      std::vector<double> high_at;
      for (const double v : {o - far_out, o - moderate, o, o + moderate, o + far_out}) {
        bool here = false;
        if (!as_high(k, v, here)) return stopped();
        if (here) high_at.push_back(v);
      }
      compared = high_at.size() >= 2;
      if (compared) {
        const ProfileProbes::Probe* from = probes.at(k, high_at.front(), maximum - tolerance);
        const ProfileProbes::Probe* to = probes.at(k, high_at.back(), maximum - tolerance);
        if (from == nullptr || to == nullptr) return stopped();
        a = from->point;
        b = to->point;
      }
    }
    if (shape.shape == Shape::rises && k < first_log_ratio) {
      const ProfileProbes::Probe* start = probes.at(k, o, maximum - tolerance);
      if (start == nullptr) return stopped();
      // Far out: the profile there where it is as high as the supremum, else (a rise that the
      // profiles do not reach, seen in the information where the search ended) that end itself.
      const ProfileProbes::Probe* far = probes.at(k, o + shape.sign * far_out, maximum - tolerance);
      if (far == nullptr) return stopped();
      shape.falling = frequencies_falling_to_0(start->point, a, far->value >= maximum - tolerance ? far->point : b);
    }
    if (compared) {
      const double own = b(k) - a(k);
      for (const int32_t j : entries) {
        if (j == k || out.entry[static_cast<std::size_t>(j)].shape != shape.shape) continue;
        const double d = moved(a, b, j);
        // A fellow that the entry's profile at `moderate` holds within `moderate` of its null
        // value, and that lies beyond it where the search ended, runs off only as the entry does,
        // however much farther the entry went (along a ridge on which the entry soon stops
        // mattering, a search runs it far beyond where the fellow has to go).
        const bool held_back = shape.shape == Shape::rises && std::abs(a(j) - null(j)) <= moderate &&
                               std::abs(b(j) - null(j)) > moderate;
        if (!(std::abs(d) > moves_with * std::abs(own)) && !held_back) continue;
        // Along a ridge a fellow runs off the way its own row says (one that moves against that
        // way is not named: the ridge is then more than one direction); along a valley it moves
        // with the entry as it grows, or against it.
        const int32_t sign = out.entry[static_cast<std::size_t>(j)].sign;
        if (shape.shape == Shape::rises && d * sign <= 0.0) continue;
        name_in(shape, j, shape.shape == Shape::rises ? sign > 0 : d * own > 0.0);
      }
    } else {
      // A valley seen only where the search ended: the entries whose vectors the flat directions
      // there couple with the entry's.
      const Eigen::Index i = finite_index(k);
      for (const int32_t j : finite) {
        const Eigen::Index m = finite_index(j);
        if (j == k || out.entry[static_cast<std::size_t>(j)].shape != Shape::level) continue;
        if (std::abs(projection(m, i)) > moves_with * projection(i, i)) name_in(shape, j, projection(m, i) > 0.0);
      }
    }
  }
  // Each names the others that name it: along a ridge on the side of its own way, along a valley
  // on the side on which it moves with the other.
  for (const int32_t k : entries) {
    const ElementShape& shape = out.entry[static_cast<std::size_t>(k)];
    for (const bool grows : {true, false})
      for (const int32_t j : grows ? shape.grow : shape.fall)
        name_in(out.entry[static_cast<std::size_t>(j)], k, shape.shape == Shape::level ? grows : shape.sign > 0);
  }
  for (ElementShape& shape : out.entry) {
    std::sort(shape.grow.begin(), shape.grow.end());
    std::sort(shape.fall.begin(), shape.fall.end());
  }
  // The point shown: where the search ended, each entry of a valley that lies far from its null
  // value there held at the value nearest it at which the others (but those held before it),
  // fitted again from there, are as high; else taken to its profile's point at the nearest value
  // at which that is as high.
  out.shown = estimates;
  std::vector<int32_t> held;
  for (const int32_t k : entries) {
    const double o = null(k);
    if (out.entry[static_cast<std::size_t>(k)].shape != Shape::level || std::abs(out.shown(k) - o) <= moderate) continue;
    held.push_back(k);
    const Point from = out.shown;
    for (const bool refitted : {true, false}) {
      for (const double v : {o, o - moderate, o + moderate, o - far_out, o + far_out}) {
        Point there = from;
        double value = 0.0;
        if (refitted) {
          there(k) = v;
          if (!probes.fit_others(there, held, value)) return stopped();
        } else {
          const ProfileProbes::Probe* taken = probes.at(k, v, maximum - tolerance);
          if (taken == nullptr) return stopped();
          there = taken->point;
          value = taken->value;
        }
        if (value < maximum - tolerance) continue;
        out.shown = there;
        break;
      }
      if (out.shown(k) != from(k)) break;
    }
  }
  out.computed = true;
  return out;
}

std::vector<int32_t> frequencies_falling_to_0(const Point& start, const Point& middle, const Point& far) {
  const std::vector<double> at_start = log_frequencies(start);
  const std::vector<double> at_middle = log_frequencies(middle);
  const std::vector<double> at_far = log_frequencies(far);
  std::vector<int32_t> out;
  for (std::size_t i = 0; i < at_start.size(); ++i) {
    if (!(at_start[i] > -moderate)) continue;  // 0 from the start, or absent
    const bool still_falling = at_far[i] < at_middle[i] - falls_with * (far_out - moderate);
    const bool fallen = at_middle[i] < -moderate && at_far[i] < -moderate;
    if (still_falling || fallen) out.push_back(first_log_ratio + static_cast<int32_t>(i));
  }
  return out;
}

bool depends_on(const PointLoglikelihood& loglikelihood, const Point& at, double value, int32_t k, bool& computed) {
  computed = false;
  for (const double step : {probe, -probe}) {
    Point moved_point = at;
    moved_point(k) += step;
    double changed = 0.0;
    if (!loglikelihood(moved_point, changed)) return false;
    if (std::abs(changed - value) > level(value)) {
      computed = true;
      return true;
    }
  }
  computed = true;
  return false;
}

}  // namespace parlix::maternal_fetal
