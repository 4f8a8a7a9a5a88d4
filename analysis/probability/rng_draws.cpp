#include "probability/rng_draws.h"

#include <cmath>
#include <limits>
#include <utility>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/linear_algebra.h"
#include "probability/prob_dists.h"
#include "probability/wichmann_hill_lanes.h"

namespace parlix::rng_draws {

namespace {
// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;
}  // namespace

namespace {

// x^n (n >= 0) by repeated squaring.
double integer_power(double x, int32_t n) {
  uint32_t m = static_cast<uint32_t>(n);
  double y = (m % 2 != 0) ? x : 1.0;
  while (m >>= 1) {
    x = x * x;
    if (m % 2 != 0) y = y * x;
  }
  return y;
}

int32_t step_first_seed(int32_t s) {
  int32_t next = 171 * (s % 177) - 2 * (s / 177);
  next += (next >> 31) & 30269;  // + m when negative, without a branch on a random sign
  return next;
}

// Cholesky factor L of a copy of the covariance, then x = L z with z(1), ..., z(n) standard
// normal deviates drawn in order. Returns false, with x untouched and nothing drawn, when the
// covariance cannot be factored.
bool correlated_normals(WichmannHill& stream, const FArray<double, 2>& covariance, FArray<double, 1>& x,
                        int32_t& error) {
  const int64_t n = covariance.size(1);
  FArray<double, 2> l(n, n);
  for (int64_t j = 1; j <= n; ++j)
    for (int64_t i = 1; i <= n; ++i) l(i, j) = covariance(covariance.lbound(1) + i - 1, covariance.lbound(2) + j - 1);
  linear_algebra::cholesky(l, error);
  if (error != 0) return false;
  for (int64_t j = 2; j <= n; ++j)
    for (int64_t i = 1; i < j; ++i) l(i, j) = 0.0;
  FArray<double, 1> z(n);
  for (int64_t i = 1; i <= n; ++i) z(i) = stream.standard_normal();
  for (int64_t i = 1; i <= n; ++i) {
    double sum = 0.0;
    for (int64_t j = 1; j <= n; ++j) sum += l(i, j) * z(j);
    x(x.lbound(1) + i - 1) = sum;
  }
  return true;
}

}  // namespace

// ---- The stream ----

namespace {

// Steps the second and third seeds and returns the uniform value, once seed1 has been stepped.
inline double next_value(int32_t seed1, int32_t& seed2, int32_t& seed3) {
  seed2 = 172 * (seed2 % 176) - 35 * (seed2 / 176);
  seed3 = 170 * (seed3 % 178) - 63 * (seed3 / 178);
  seed2 += (seed2 >> 31) & 30307;
  seed3 += (seed3 >> 31) & 30323;
  const double u = (seed1 / 30269.0 + seed2 / 30307.0) + seed3 / 30323.0;
  // u lies in [0, 3); subtracting its whole part is exact, the same value as fmod(u, 1) at a
  // fraction of its cost. The whole part is chosen, not branched on (u - 0 is u).
  return u - (u >= 2.0 ? 2.0 : u >= 1.0 ? 1.0 : 0.0);
}

}  // namespace

double WichmannHill::finish_draw() { return next_value(*seed1_, *seed2_, *seed3_); }

double WichmannHill::uniform() {
  *seed1_ = step_first_seed(*seed1_);
  return finish_draw();
}

void WichmannHill::uniform(std::span<double> out) {
  // Runs of at least a few dozen draws are computed many at a time; shorter ones, and seeds
  // outside their generators' ranges, draw by draw.
  constexpr std::size_t shortest_lane_run = 32;
  if (out.size() >= shortest_lane_run && lanes::seeds_in_range(*seed1_, *seed2_, *seed3_)) {
    lanes::fill(*seed1_, *seed2_, *seed3_, out);
    return;
  }
  int32_t seed1 = *seed1_;
  int32_t seed2 = *seed2_;
  int32_t seed3 = *seed3_;
  for (double& u : out) {
    seed1 = step_first_seed(seed1);
    u = next_value(seed1, seed2, seed3);
  }
  *seed1_ = seed1;
  *seed2_ = seed2;
  *seed3_ = seed3;
}

void WichmannHill::shuffle_front(std::span<uint8_t> values, int32_t exchanges) {
  constexpr int32_t shortest_lane_run = 32;
  if (exchanges >= shortest_lane_run && lanes::seeds_in_range(*seed1_, *seed2_, *seed3_)) {
    lanes::shuffle(*seed1_, *seed2_, *seed3_, values, exchanges);
    return;
  }
  const auto n = static_cast<int32_t>(values.size());
  for (int32_t i = 0; i < exchanges; ++i) {
    const int32_t j = i + static_cast<int32_t>(static_cast<double>(n - i) * uniform());
    std::swap(values[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(j)]);
  }
}

void WichmannHill::skip(int64_t count) {
  if (lanes::seeds_in_range(*seed1_, *seed2_, *seed3_)) {
    lanes::advance(*seed1_, *seed2_, *seed3_, count);
    return;
  }
  for (int64_t k = 0; k < count; ++k) uniform();
}

double WichmannHill::uniform(int32_t& seed) {
  *seed1_ = step_first_seed(seed);
  seed = *seed1_;
  return finish_draw();
}

double WichmannHill::standard_normal() {
  if (spare_valid_) {
    spare_valid_ = false;
    return spare_normal_;
  }
  double v1;
  double v2;
  double s;
  do {
    v1 = 2.0 * uniform() - 1.0;
    v2 = 2.0 * uniform() - 1.0;
    s = v2 * v2 + v1 * v1;
  } while (!(s > 0.0 && s < 1.0));
  const double f = std::sqrt(-(2.0 * std::log(s)) / s);
  spare_normal_ = v2 * f;
  spare_valid_ = true;
  return v1 * f;
}

void WichmannHill::reset() {
  spare_normal_ = 0.0;
  spare_valid_ = false;
}

WichmannHill& shared_stream() {
  static WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  return stream;
}

void reset_rng_draws() { shared_stream().reset(); }

// ---- Uniform stream ----

int32_t random_integer(WichmannHill& stream, int32_t n) {
  const double u = stream.uniform();
  return static_cast<int32_t>(n * u) + 1;
}

FArray<double, 1> uniform_random_vector(WichmannHill& stream, const FArray<double, 1>& v) {
  FArray<double, 1> r(Bounds(v.lbound(1), v.ubound(1)));
  for (double& e : r) e = stream.uniform();
  return r;
}

FArray<double, 2> uniform_random_matrix(WichmannHill& stream, const FArray<double, 2>& a) {
  FArray<double, 2> r(Bounds(a.lbound(1), a.ubound(1)), Bounds(a.lbound(2), a.ubound(2)));
  // Storage is column-major, so storage order is the row index running fastest.
  for (double& e : r) e = stream.uniform();
  return r;
}

// ---- Random deviates ----

double normal_deviate(WichmannHill& stream, double mean, double variance) {
  return stream.standard_normal() * std::sqrt(variance) + mean;
}

double lognormal_deviate(WichmannHill& stream, double mean, double variance) {
  return std::exp(normal_deviate(stream, mean, variance));
}

double logistic_deviate(WichmannHill& stream, double mean, double scale) {
  const double u = stream.uniform();
  return mean - std::log(1.0 / u - 1.0) * scale;
}

double inverse_gaussian_deviate(WichmannHill& stream, double lambda, double mu) {
  const double z = stream.standard_normal();
  const double y = mu * (z * z);
  const double x = mu + (mu / (2.0 * lambda)) * (y - std::sqrt((4.0 * lambda + y) * y));
  const double u = stream.uniform();
  return mu / (mu + x) > u ? x : mu * mu / x;
}

double standard_gamma_deviate(WichmannHill& stream, double shape) {
  const double a = shape;
  if (a <= 1.0) {
    // Ahrens and Dieter's GS method: two draws per candidate.
    constexpr double e = 2.718281828459045;
    const double b = e / (a + e);
    for (;;) {
      const double u1 = stream.uniform();
      const double u2 = stream.uniform();
      if (u1 <= b) {
        double x = std::pow(u1 / b, 1.0 / a);
        if (x < 1e-20 || std::isnan(x)) x = 1e-20;
        if (std::exp(-x) >= u2) return x;
      } else {
        const double x = 1.0 - std::log((a + e) * (1.0 - u1) / a);
        if (std::pow(x, a - 1.0) >= u2) return x;
      }
    }
  }
  // Marsaglia and Tsang: one normal per candidate, and one uniform unless v <= 0.
  const double d = a - 0.3333333333333333;
  const double c = 1.0 / std::sqrt(9.0 * d);
  for (;;) {
    const double z = stream.standard_normal();
    const double t = c * z + 1.0;
    const double v = t * t * t;
    if (v <= 0.0) continue;
    const double u = stream.uniform();
    const double z2 = z * z;
    if (u < 1.0 - 0.03310000151395798 * z2 * z2) return d * v;
    if (std::log(u) < 0.5 * z2 + d - d * v + d * std::log(v)) return d * v;
  }
}

double gamma_deviate(WichmannHill& stream, double shape, double scale) {
  return scale * standard_gamma_deviate(stream, shape);
}

double chisquare_deviate(WichmannHill& stream, int32_t df) { return 2.0 * standard_gamma_deviate(stream, 0.5 * df); }

double exponential_deviate(WichmannHill& stream, double rate) { return -std::log(stream.uniform()) / rate; }

int32_t poisson_deviate(WichmannHill& stream, double mean) {
  if (mean < 10.0) {
    // Product of uniforms until it falls below exp(-mean): k + 1 draws for the result k.
    const double g = std::exp(-mean);
    double t = 1.0;
    int32_t k = 0;
    for (;;) {
      t *= stream.uniform();
      if (t < g) return k;
      ++k;
    }
  }
  // Rejection from a Cauchy envelope: one draw per candidate, a second when it is not negative.
  constexpr double pi = 3.14159265358979;
  const double s = std::sqrt(2.0 * mean);
  const double l = std::log(mean);
  const double g = mean * l - prob_dists::gamlog(mean + 1.0);
  for (;;) {
    const double y = std::tan(pi * stream.uniform());
    double m = s * y + mean;
    if (m < 0.0) continue;
    m = std::trunc(m);
    const double t = (y * y + 1.0) * 9.0 * std::exp(m * l - prob_dists::gamlog(m + 1.0) - g) / 10.0;
    if (stream.uniform() <= t) return static_cast<int32_t>(m);
  }
}

int32_t negative_binomial_deviate(WichmannHill& stream, double p, double r, int32_t& error) {
  if (!(p > 0.0 && p <= 1.0)) {
    error = 1;
    return 0;
  }
  error = 0;
  double t = std::pow(p, r);
  double c = t;
  int32_t k = 0;
  const double u = stream.uniform();
  // The sum stops when a term no longer raises it (rounding can leave it just below u for ever),
  // and at the largest count an int32_t holds.
  while (c <= u && k < std::numeric_limits<int32_t>::max()) {
    t = (k + r) * t * (1.0 - p) / (k + 1);
    const double next = c + t;
    if (!(next > c)) break;
    c = next;
    ++k;
  }
  return k;
}

int32_t binomial_deviate(WichmannHill& stream, double p, int32_t n) {
  // Inversion from the more likely end, so the search is short and always ends.
  const bool lower = p <= 0.5;
  const double ratio = lower ? p / (1.0 - p) : (1.0 - p) / p;
  double t = lower ? integer_power(1.0 - p, n) : integer_power(p, n);
  double c = t;
  const double u = stream.uniform();
  int32_t count = n;
  for (int32_t k = 0; k <= n; ++k) {
    if (c > u) {
      count = k;
      break;
    }
    t = t * ratio * (n - k) / (k + 1);
    c += t;
  }
  return lower ? count : n - count;
}

void multinormal_deviate(WichmannHill& stream, const FArray<double, 1>& mean, const FArray<double, 2>& covariance,
                         FArray<double, 1>& x, int32_t& error) {
  if (!correlated_normals(stream, covariance, x, error)) return;
  for (int64_t i = 0; i < x.size(); ++i) x(x.lbound(1) + i) += mean(mean.lbound(1) + i);
}

void multivariate_t_deviate(WichmannHill& stream, const FArray<double, 1>& mean, const FArray<double, 2>& covariance,
                            FArray<double, 1>& x, double df, int32_t& error) {
  if (!correlated_normals(stream, covariance, x, error)) return;
  const double w = chisquare_deviate(stream, static_cast<int32_t>(df));
  const double s = std::sqrt(w / df);
  for (int64_t i = 0; i < x.size(); ++i) x(x.lbound(1) + i) = x(x.lbound(1) + i) / s + mean(mean.lbound(1) + i);
}

}  // namespace parlix::rng_draws
