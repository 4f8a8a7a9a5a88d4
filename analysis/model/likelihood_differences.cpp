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

// Two differences of steps h and 2h whose errors grow as the square of the step, combined so that
// that error cancels.
double extrapolated(double near, double far) { return (4.0 * near - far) / 3.0; }

std::size_t index(Eigen::Index k) { return static_cast<std::size_t>(k); }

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

double value_rounding(double fx) { return 40.0 * std::numeric_limits<double>::epsilon() * (1.0 + std::abs(fx)); }

double resolved_curvature(double fx, double step) { return value_rounding(fx) / (step * step); }

double fall_aimed_at(double fx) { return std::min(1.0e-7 * (1.0 + std::abs(fx)), 1.0e-2); }

CurvatureDifferences curvature_differences(const PointValue& value, const Vector& x, double fx, const Matrix& first) {
  const Eigen::Index n = x.size();
  // The directions v_k: the eigenvectors of `first` in the coordinates in which every parameter
  // has unit information (a curvature below flat_curvature_limit counts as that limit), taken back
  // to the parameters, so that the parameters' units decide neither the directions nor how
  // accurately they are found. Steps are counted in lengths of v_k; along it the curvature of
  // `first` is its eigenvalue.
  Vector scale(n);
  for (Eigen::Index i = 0; i < n; ++i) scale(i) = 1.0 / std::sqrt(std::max(first(i, i), flat_curvature_limit));
  const Eigen::SelfAdjointEigenSolver<Matrix> solver(scale.asDiagonal() * first * scale.asDiagonal());
  const Matrix v = scale.asDiagonal() * solver.eigenvectors();
  const double fall = fall_aimed_at(fx);
  CurvatureDifferences out;
  // The log-likelihood at x + s v_k + t v_l; false where it has none.
  auto at = [&](Eigen::Index k, double s, Eigen::Index l, double t, double& value_there) {
    const PointKind kind = value(x + s * v.col(k) + t * v.col(l), value_there);
    out.stopped = out.stopped || kind == PointKind::stopped;
    return kind == PointKind::value;
  };
  // Along each direction k: its step h_k (0 where none could be taken), no shorter than one that
  // moves a parameter by shortest_step, and the log-likelihood at x ± h_k v_k and at x ± 2 h_k v_k
  // (`twice` false where those could not be computed).
  Vector step = Vector::Zero(n), up = Vector::Zero(n), down = Vector::Zero(n);
  Vector up2 = Vector::Zero(n), down2 = Vector::Zero(n), shortest(n);
  std::vector<bool> twice(static_cast<std::size_t>(n), false);
  for (Eigen::Index k = 0; k < n; ++k) {
    shortest(k) = shortest_step(x) / v.col(k).cwiseAbs().maxCoeff();
    // The step over which a curvature of flat_curvature_limit in the parameters' units falls by `fall`.
    double longest = std::max(std::sqrt(2.0 * fall / flat_curvature_limit) / v.col(k).norm(), shortest(k));
    double h = step_for(solver.eigenvalues()(k), fall, shortest(k), longest);
    for (int32_t round = 0; round < step_rounds; ++round) {
      double above = 0.0, below = 0.0;
      if (!at(k, h, k, 0.0, above) || !at(k, -h, k, 0.0, below)) {
        if (out.stopped) return out;
        longest = 0.5 * h;  // no step this long is taken again
        h = longest;
        if (h < shortest(k)) break;
        continue;
      }
      step(k) = h, up(k) = above, down(k) = below;
      const double d = fx - 0.5 * (above + below);  // the fall, c h² / 2 for a curvature c
      if ((d >= 0.25 * fall && d <= 4.0 * fall) || (d < 0.25 * fall && h >= longest)) break;
      const double next = d > 0.0 ? h * std::sqrt(fall / d) : 100.0 * h;
      h = std::clamp(next, shortest(k), longest);
    }
    if (step(k) > 0.0)
      twice[index(k)] = at(k, 2.0 * step(k), k, 0.0, up2(k)) && at(k, -2.0 * step(k), k, 0.0, down2(k));
    if (out.stopped) return out;
    out.complete = out.complete && step(k) > 0.0;
  }

  // The information in the directions, the first measure's where no difference replaces it. Each
  // difference of step h is combined with the one of step 2h, (4 D(h) - D(2h)) / 3, which cancels
  // its error of order h², where the points at 2h could be computed.
  Matrix measured = solver.eigenvalues().asDiagonal();
  Vector slope = Vector::Zero(n);
  for (Eigen::Index k = 0; k < n; ++k) {
    if (step(k) == 0.0) continue;
    const double h = step(k);
    measured(k, k) = (2.0 * fx - up(k) - down(k)) / (h * h);
    slope(k) = (up(k) - down(k)) / (2.0 * h);
    if (!twice[index(k)]) continue;
    measured(k, k) = extrapolated(measured(k, k), (2.0 * fx - up2(k) - down2(k)) / (4.0 * h * h));
    slope(k) = extrapolated(slope(k), (up2(k) - down2(k)) / (4.0 * h));
  }
  // A pair of directions from the values at x ± (h_k v_k + h_l v_l) beside those along each:
  // their sum less the sums along each is h_k h_l times twice the second derivative across them.
  // A pair whose points cannot be computed is measured over halved steps.
  auto across = [&](double pp, double mm, double uk, double dk, double ul, double dl, double hk, double hl) {
    return -(pp + mm - uk - dk - ul - dl + 2.0 * fx) / (2.0 * hk * hl);
  };
  for (Eigen::Index k = 0; k < n; ++k) {
    for (Eigen::Index l = 0; l < k && step(k) > 0.0 && step(l) > 0.0; ++l) {
      double hk = step(k), hl = step(l);
      double uk = up(k), dk = down(k), ul = up(l), dl = down(l);
      bool computed = false;
      for (int32_t halved = 0; halved < step_rounds && !computed; ++halved) {
        if (halved > 0) {
          hk *= 0.5, hl *= 0.5;
          if (hk < shortest(k) || hl < shortest(l)) break;
          if (!at(k, hk, k, 0.0, uk) || !at(k, -hk, k, 0.0, dk) || !at(l, hl, l, 0.0, ul) ||
              !at(l, -hl, l, 0.0, dl)) {
            if (out.stopped) return out;
            continue;
          }
        }
        double pp = 0.0, mm = 0.0;
        computed = at(k, hk, l, hl, pp) && at(k, -hk, l, -hl, mm);
        if (out.stopped) return out;
        if (!computed) continue;
        measured(k, l) = across(pp, mm, uk, dk, ul, dl, hk, hl);
        double pp2 = 0.0, mm2 = 0.0;
        if (halved == 0 && twice[index(k)] && twice[index(l)] && at(k, 2.0 * hk, l, 2.0 * hl, pp2) &&
            at(k, -2.0 * hk, l, -2.0 * hl, mm2))
          measured(k, l) = extrapolated(measured(k, l),
                                        across(pp2, mm2, up2(k), down2(k), up2(l), down2(l), 2.0 * hk, 2.0 * hl));
        if (out.stopped) return out;
        measured(l, k) = measured(k, l);
      }
      out.complete = out.complete && computed;
    }
  }
  // measured = V' H V and slope = V' g for the information H and score g: back to the parameters.
  const Matrix back = scale.cwiseInverse().asDiagonal() * solver.eigenvectors();
  out.information = back * measured * back.transpose();
  out.score = back * slope;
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
