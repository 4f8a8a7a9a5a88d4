#include "model/likelihood_differences.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "host/core/messages.h"

namespace parlix::optimize {
namespace {

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

constexpr double score_step = 1.0e-5;  // difference step of the score

// The refinements of a direction's step and the halvings of a pair's steps.
constexpr int32_t step_rounds = 12;

// The shortest step of curvature_differences at x: one the parameters' rounding still shows.
double shortest_step(const Vector& x) { return 1.0e-8 * (1.0 + x.cwiseAbs().maxCoeff()); }

// The step along a direction of curvature c over which the log-likelihood falls by `fall`, within
// [shortest, longest].
double step_for(double c, double fall, double shortest, double longest) {
  return c > 0.0 ? std::clamp(std::sqrt(2.0 * fall / c), shortest, longest) : longest;
}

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

double fall_aimed_at(double fx) { return std::min(1.0e-8 * (1.0 + std::abs(fx)), 1.0e-3); }

CurvatureDifferences curvature_differences(const PointValue& value, const Vector& x, double fx, const Matrix& first) {
  const Eigen::Index n = x.size();
  const Eigen::SelfAdjointEigenSolver<Matrix> solver(first);
  const Matrix& u = solver.eigenvectors();
  const double fall = fall_aimed_at(fx);
  const double shortest = shortest_step(x);
  CurvatureDifferences out;
  // The information in the directions, the first measure's until a difference replaces it.
  Matrix measured = u.transpose() * first * u;
  Vector slope = Vector::Zero(n);
  Vector step = Vector::Zero(n);  // 0: the direction keeps its first measure
  // The log-likelihood at x + s u_k + t u_l; false where it has none.
  auto at = [&](Eigen::Index k, double s, Eigen::Index l, double t, double& v) {
    const PointKind kind = value(x + s * u.col(k) + t * u.col(l), v);
    out.stopped = out.stopped || kind == PointKind::stopped;
    return kind == PointKind::value;
  };
  for (Eigen::Index k = 0; k < n && !out.stopped; ++k) {
    double longest = step_for(flat_curvature_limit, fall, shortest, std::numeric_limits<double>::infinity());
    double h = step_for(solver.eigenvalues()(k), fall, shortest, longest);
    for (int32_t round = 0; round < step_rounds; ++round) {
      double up = 0.0, down = 0.0;
      if (!at(k, h, k, 0.0, up) || !at(k, -h, k, 0.0, down)) {
        if (out.stopped) return out;
        longest = 0.5 * h;  // no step this long is taken again
        h = longest;
        if (h < shortest) break;
        continue;
      }
      const double d = fx - 0.5 * (up + down);  // the fall, c h² / 2 for a curvature c
      measured(k, k) = 2.0 * d / (h * h);
      slope(k) = (up - down) / (2.0 * h);
      step(k) = h;
      if ((d >= 0.25 * fall && d <= 4.0 * fall) || (d < 0.25 * fall && h >= longest)) break;
      const double next = d > 0.0 ? h * std::sqrt(fall / d) : 100.0 * h;
      h = std::clamp(next, shortest, longest);
    }
    out.complete = out.complete && step(k) > 0.0;
  }
  for (Eigen::Index k = 0; k < n && !out.stopped; ++k) {
    for (Eigen::Index l = 0; l < k && step(k) > 0.0 && step(l) > 0.0; ++l) {
      double hk = step(k), hl = step(l);
      bool computed = false;
      for (int32_t halved = 0; halved < step_rounds && !computed && std::min(hk, hl) >= shortest; ++halved) {
        double pp = 0.0, pm = 0.0, mp = 0.0, mm = 0.0;
        computed = at(k, hk, l, hl, pp) && at(k, hk, l, -hl, pm) && at(k, -hk, l, hl, mp) && at(k, -hk, l, -hl, mm);
        if (out.stopped) return out;
        if (computed) measured(k, l) = measured(l, k) = -(pp - pm - mp + mm) / (4.0 * hk * hl);
        hk *= 0.5, hl *= 0.5;
      }
      out.complete = out.complete && computed;
    }
  }
  if (out.stopped) return out;
  out.information = u * measured * u.transpose();
  out.score = u * slope;
  return out;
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
