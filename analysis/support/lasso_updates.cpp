#include "support/lasso_updates.h"

#include <cmath>
#include <cstddef>

namespace parlix::analysis_support {

namespace {

constexpr int max_newton_steps = 10;

// The group's sum of squares as the norm terms read it. The sum includes b squared, so it is 0
// only when rounding in its running update cancelled it; b squared then stands in for it, which
// keeps the norm terms finite.
double norm_sum(double group_sum, double b) { return group_sum > 0.0 ? group_sum : b * b; }

// gam / ||beta_g||, 0 when the group is unpenalised.
double norm_scale(double gam, double group_sum) { return gam == 0.0 ? 0.0 : gam / std::sqrt(group_sum); }

// The running group sum after b moves to next; never below 0.
void move_group_sum(double& group_sum, double b, double next) {
  group_sum += (next + b) * (next - b);
  if (!(group_sum > 0.0)) group_sum = 0.0;
}

// a = sum z^2 and g = -sum z r.
void column_sums(std::span<const double> z, std::span<const double> residual, double& a, double& g) {
  double zr = 0.0;
  for (std::size_t i = 0; i < z.size(); ++i) {
    a += z[i] * z[i];
    zr += z[i] * residual[i];
  }
  g = -zr;
}

void update_residuals(std::span<const double> z, std::span<double> residual, double b0, double b) {
  if (b == b0) return;
  const double step = b0 - b;
  for (std::size_t i = 0; i < z.size(); ++i) residual[i] += z[i] * step;
}

}  // namespace

double lasso_case_probability(double t) {
  if (t < -lasso_big) return 0.0;
  if (t > lasso_big) return 1.0;
  const double e = std::exp(t);
  return e / (e + 1.0);
}

double lasso_linear_plain_step(double b0, double lam, double a, double g) {
  if (a == 0.0) return 0.0;
  const double r = b0 - (g - lam) / a;
  if (r < 0.0) return r;
  const double c = b0 - (g + lam) / a;
  return c > 0.0 ? c : 0.0;
}

double lasso_linear_group_step(double b0, double lam, double gam, double eps, double a, double g0,
                               double& group_sum) {
  if (a == 0.0) {
    move_group_sum(group_sum, b0, 0.0);
    return 0.0;
  }
  double b = b0;
  for (int step = 1; step <= max_newton_steps; ++step) {
    const double g = (b - b0) * a + g0;
    double next;
    if (b >= eps) {
      const double l = norm_sum(group_sum, b);
      const double s = gam / std::sqrt(l);
      const double d = s * b + lam;
      const double h = a + s * (1.0 - b * b / l);
      const double c = b - (g + d) / h;
      next = c > 0.0 ? c : 0.0;
    } else if (b <= -eps) {
      const double l = norm_sum(group_sum, b);
      const double s = gam / std::sqrt(l);
      const double d = s * b - lam;
      const double h = a + s * (1.0 - b * b / l);
      const double c = b - (g + d) / h;
      next = c < 0.0 ? c : 0.0;
    } else {
      double d;
      double h;
      if (group_sum < eps) {
        d = lam + gam;
        h = a;
      } else {
        d = lam;
        h = a + gam / std::sqrt(group_sum);
      }
      if (g < -d) next = b - (g + d) / h;
      else if (g > d) next = b - (g - d) / h;
      else next = 0.0;
    }
    move_group_sum(group_sum, b, next);
    const bool converged = std::abs(next - b) < eps;
    b = next;
    if (converged) break;
  }
  return b;
}

double lasso_linear_visit(double b0, double lam, double gam, double eps, double& group_sum, std::span<const double> z,
                          std::span<double> residual) {
  double a = 0.0;
  double g = 0.0;
  column_sums(z, residual, a, g);
  double b;
  if (eps > gam) {
    // The plain rule does not read the group sum, but the count of fully selected groups does.
    b = lasso_linear_plain_step(b0, lam, a, g);
    move_group_sum(group_sum, b0, b);
  } else {
    b = lasso_linear_group_step(b0, lam, gam, eps, a, g, group_sum);
  }
  update_residuals(z, residual, b0, b);
  return b;
}

double lasso_linear_plain_visit(double b0, double lam, std::span<const double> z, std::span<double> residual) {
  double a = 0.0;
  double g = 0.0;
  column_sums(z, residual, a, g);
  const double b = lasso_linear_plain_step(b0, lam, a, g);
  update_residuals(z, residual, b0, b);
  return b;
}

void refresh_case_probabilities(LassoLogisticState& state) {
  for (std::size_t i = 0; i < state.inner_product.size(); ++i)
    state.probability[i] = lasso_case_probability(state.inner_product[i]);
}

double lasso_logistic_visit(double b0, double lam, double gam, double eps, double& group_sum,
                            std::span<const double> z, LassoLogisticState& state) {
  const std::size_t n = z.size();
  const bool filtered = !state.excluded.empty();
  double b = b0;
  for (int step = 1; step <= max_newton_steps; ++step) {
    double g = 0.0;
    double h = 0.0;
    const double shift = b - b0;
    for (std::size_t i = 0; i < n; ++i) {
      if (filtered && state.excluded[i] != 0) continue;
      // At b = b0 the linear predictor is the stored one, whose probability is cached.
      const double p = shift == 0.0 ? state.probability[i] : lasso_case_probability(shift * z[i] + state.inner_product[i]);
      g += z[i] * (state.y[i] - p);
      h -= p * (1.0 - p) * z[i] * z[i];
    }
    double d;
    int side;  // +1: clamp at 0 from below, -1: from above, 0: b inside (-eps, eps)
    if (b >= eps || b <= -eps) {
      const double l = norm_sum(group_sum, b);
      const double s = norm_scale(gam, l);
      d = b >= eps ? -lam - s * b : lam - s * b;
      h -= s * (1.0 - b * b / l);
      side = b >= eps ? 1 : -1;
    } else {
      if (group_sum < eps) {
        d = lam + gam;
      } else {
        d = lam;
        h -= norm_scale(gam, group_sum);
      }
      side = 0;
    }
    // No curvature: every probability is saturated (or the column is 0), so a Newton step would
    // be infinite. The estimate stays where it is.
    if (h == 0.0) break;
    double next;
    if (side == 1) {
      const double c = b - (g + d) / h;
      next = c > 0.0 ? c : 0.0;
    } else if (side == -1) {
      const double c = b - (g + d) / h;
      next = c < 0.0 ? c : 0.0;
    } else if (g > d) {
      next = b - (g - d) / h;
    } else if (g < -d) {
      next = b - (g + d) / h;
    } else {
      next = 0.0;
    }
    move_group_sum(group_sum, b, next);
    const bool converged = std::abs(next - b) < eps;
    b = next;
    if (converged) break;
  }
  if (b != b0) {
    const double shift = b - b0;
    for (std::size_t i = 0; i < n; ++i) {
      if (z[i] == 0.0) continue;
      state.inner_product[i] += z[i] * shift;
      state.probability[i] = lasso_case_probability(state.inner_product[i]);
    }
  }
  return b;
}

}  // namespace parlix::analysis_support
