#include "probability/prob_dists.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace parlix::prob_dists {

namespace {

// Spouge's coefficients for a = 10: c(0) = sqrt(2 pi), c(k) = e^b (-1)^(k-1) b^(k-1/2) / (k-1)!
// with b = 10 - k.
// Filled once, on first use, by whichever thread comes first (the tail functions run on every
// worker of the thread pool).
struct SpougeTable {
  double c[10];
  SpougeTable();
};

SpougeTable::SpougeTable() {
  c[0] = 2.5066282746309994;
  int32_t f = 1;
  for (int32_t k = 1; k <= 9; ++k) {
    const double b = 10 - k;
    const int32_t s = (k % 2 == 1) ? 1 : -1;
    c[k] = std::exp(b) * (s * std::pow(b, k - 0.5)) / f;
    f *= k;
  }
}

const double (&spouge_table())[10] {
  static const SpougeTable table;
  return table.c;
}

// The running sums of the three functions, taken in increasing k.
double spouge_s(const double (&c)[10], double x) {
  double s = c[0];
  for (int k = 1; k <= 9; ++k) s += c[k] / (x + k);
  return s;
}

double spouge_d(const double (&c)[10], double x) {
  double d = 0.0;
  for (int k = 1; k <= 9; ++k) {
    const double y = x + k;
    d += c[k] / (y * y);
  }
  return d;
}

double spouge_t(const double (&c)[10], double x) {
  double t = 0.0;
  for (int k = 1; k <= 9; ++k) {
    const double y = x + k;
    t += c[k] / (y * y * y);
  }
  return t;
}

// Single-precision thresholds of the incomplete gamma and beta functions, widened.
constexpr double tol_series = 1.000000013351432e-10;
constexpr double big_lentz = 9.999999968289232e29;
constexpr double tiny_lentz = 1.0000000031710769e-30;
constexpr double tol_lentz = 9.99999993922529e-09;

constexpr double sqrt_two_pi = 2.5066282746309994;
constexpr double two_pi = 6.28318530717958;
constexpr double pi = 3.14159265358979;
constexpr double huge_real = std::numeric_limits<double>::max();

double clamp_probability(double p) {
  if (std::isnan(p) || p < 1e-10) return 1e-10;
  if (p > 0.9999999999) return 0.9999999999;
  return p;
}

// I_u(p, q) term by term from t0 = u^(p-1) v^q / (q B(p, q)), v = 1 - u: binomial terms while
// q exceeds 1, then the power series for what is left, until a term falls below tol_series
// times t0. Near the mean of a beta with a large parameter that takes very many terms (60,000
// for the F tail at F = 2 with 4,998 denominator degrees of freedom), so the sum is given up
// after max_series_terms terms: returns false then, and sum is not set.
constexpr int max_series_terms = 100;

bool beta_series(double p, double q, double u, double v, double t0, double& sum) {
  double s = p + q;
  double t = t0;
  double total = 0.0;
  int terms = 0;
  // Binomial terms while q exceeds 1 ...
  while (q > 1.0) {
    if (terms == max_series_terms) return false;
    ++terms;
    t = u * q * t / (p * v);
    total += t;
    if (t / t0 < tol_series) {
      sum = total;
      return true;
    }
    p += 1.0;
    q -= 1.0;
  }
  // ... then the power series for what is left.
  t *= q;
  while (t / t0 >= tol_series) {
    if (terms == max_series_terms) return false;
    ++terms;
    t = u * t / p;
    total += t;
    t = s * t;
    p += 1.0;
    s += 1.0;
  }
  sum = total;
  return true;
}

// The continued fraction of I_u(p, q) p B(p, q) / (u^p (1 - u)^q), by the modified Lentz
// method, to full double precision. It needs few steps far from the mean of the beta and more
// near it (about 500 for p = q = 1e6, 10,000 for 1e10); at the cap the last convergent is
// returned.
double beta_fraction(double p, double q, double u) {
  constexpr double tiny = 1e-300;
  constexpr double tolerance = 1e-15;
  constexpr int max_steps = 100'000;
  const auto guard = [](double d) { return std::fabs(d) < tiny ? tiny : d; };
  double c = 1.0;
  double d = 1.0 / guard(1.0 - (p + q) * u / (p + 1.0));
  double h = d;
  for (int m = 1; m <= max_steps; ++m) {
    const double even = m * (q - m) * u / ((p + 2.0 * m - 1.0) * (p + 2.0 * m));
    d = 1.0 / guard(1.0 + even * d);
    c = guard(1.0 + even / c);
    h *= d * c;
    const double odd = -(p + m) * (p + q + m) * u / ((p + 2.0 * m) * (p + 2.0 * m + 1.0));
    d = 1.0 / guard(1.0 + odd * d);
    c = guard(1.0 + odd / c);
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1.0) < tolerance) break;
  }
  return h;
}

}  // namespace

// ---- Special functions ----

double gamlog(double x) {
  const double (&c)[10] = spouge_table();
  const double s = spouge_s(c, x);
  return std::log(s / x) + ((x + 0.5) * std::log(x + 10.0) - (x + 10.0));
}

double digam(double x) {
  const double (&c)[10] = spouge_table();
  const double s = spouge_s(c, x);
  const double d = spouge_d(c, x);
  return std::log(x + 10.0) - 9.5 / (x + 10.0) - d / s - 1.0 / x;
}

double trigam(double x) {
  const double (&c)[10] = spouge_table();
  const double s = spouge_s(c, x);
  const double d = spouge_d(c, x);
  const double t = spouge_t(c, x);
  const double y = x + 10.0;
  const double ds = d / s;
  return 1.0 / (x * x) + (1.0 / y + 9.5 / (y * y) + 2.0 * t / s - ds * ds);
}

double log_combinations(double n, double k) {
  return gamlog(n + 1.0) - gamlog(k + 1.0) - gamlog(n - k + 1.0);
}

void pascal(int32_t n, int32_t m, FArray<double, 1>& c) {
  for (int32_t j = 0; j <= n; ++j) c(j) = 0.0;
  c(0) = 1.0;
  for (int32_t pass = 1; pass <= m; ++pass)
    for (int32_t j = n; j >= 1; --j) c(j) = c(j - 1) + c(j);
}

// ---- Continuous distributions ----

double log_normal_density(double mean, double variance, double x) {
  const double dx = x - mean;
  return -0.5 * (std::log(two_pi * variance) + dx * dx / variance);
}

double normal_dist(double mean, double variance, double x) { return normal((x - mean) / std::sqrt(variance)); }

double normal(double x) {
  const double h = 0.5 * (x * x);
  if (x >= 0.0) return 0.5 * gamma(0.5, h) + 0.5;
  return 0.5 - 0.5 * gamma(0.5, h);
}

double log_lognormal_density(double mean, double variance, double x) {
  const double lx = std::log(x);
  return log_normal_density(mean, variance, lx) - lx;
}

double lognormal(double mean, double variance, double x) { return normal((std::log(x) - mean) / std::sqrt(variance)); }

double log_logistic_density(double mean, double scale, double x) {
  const double z = -(x - mean) / scale;
  return z - std::log(scale) - 2.0 * std::log(1.0 + std::exp(z));
}

double logistic(double mean, double scale, double x) { return 1.0 / (std::exp(-(x - mean) / scale) + 1.0); }

double log_inverse_gaussian_density(double mu, double phi, double x) {
  const double dx = x - mu;
  return 0.5 * std::log(mu * phi / (x * x * x * two_pi)) - phi * (dx * dx) / (2.0 * mu * x);
}

double inverse_gaussian(double mu, double phi, double x) {
  const double r = std::sqrt(phi / (x * mu));
  return normal((x - mu) * r) + std::exp(2.0 * phi) * normal(-(mu + x) * r);
}

double log_gamma_density(double shape, double scale, double x) {
  return (shape - 1.0) * std::log(x) - x / scale - gamlog(shape) - shape * std::log(scale);
}

double gamma_dist(double shape, double scale, double x) { return gamma(shape, x / scale); }

double gamma(double a, double x) {
  if (x <= 0.0 || a <= 0.0) return 0.0;
  double value;
  if (x <= a + 1.0) {
    // Series; once it converges the sum is returned unclamped.
    double term = std::exp(a * std::log(x) - x - gamlog(a + 1.0));
    double sum = term;
    for (int i = 1; i <= 100; ++i) {
      term = x * term / (i + a);
      const double next = sum + term;
      if (next - sum < tol_series) return sum;
      sum = next;
    }
    value = sum;
  } else {
    // Continued fraction for Q (modified Lentz); P = 1 - Q.
    double b = x + 1.0 - a;
    double c = big_lentz;
    double d = 1.0 / b;
    double h = std::exp(a * std::log(x) - x - gamlog(a)) * d;
    for (int i = 1; i <= 100; ++i) {
      const double an = -(i - a) * i;
      b += 2.0;
      c = an / c + b;
      if (std::fabs(c) < tiny_lentz) c = tiny_lentz;
      d = an * d + b;
      if (std::fabs(d) < tiny_lentz) d = tiny_lentz;
      d = 1.0 / d;
      const double del = c * d;
      h *= del;
      if (std::fabs(del - 1.0) < tol_lentz) break;
    }
    value = 1.0 - h;
  }
  return clamp_probability(value);
}

double gamma_tail(double a, double x) {
  if (x <= 0.0 || a <= 0.0) return 1.0;
  if (x <= a + 1.0) {
    double term = std::exp(a * std::log(x) - x - gamlog(a + 1.0));
    double sum = term;
    for (int i = 1; i <= 100; ++i) {
      term = x * term / (i + a);
      const double next = sum + term;
      if (next - sum < 1e-10) return 1.0 - sum;
      sum = next;
    }
    return 1.0 - sum;
  }
  double b = x + 1.0 - a;
  double c = 9.999999999999999e29;
  double d = 1.0 / b;
  double h = std::exp(a * std::log(x) - x - gamlog(a)) * d;
  for (int i = 1; i <= 100; ++i) {
    const double an = -(i - a) * i;
    b += 2.0;
    c = an / c + b;
    if (std::fabs(c) < 1e-30) c = 1e-30;
    d = an * d + b;
    if (std::fabs(d) < 1e-30) d = 1e-30;
    d = 1.0 / d;
    const double del = c * d;
    h *= del;
    if (std::fabs(del - 1.0) < 1e-08) break;
  }
  return h;
}

double log_chisquare_density(double x, int32_t df) { return log_gamma_density(0.5 * df, 2.0, x); }

double chisquare(double x, int32_t df) {
  if (df <= 0) return x >= 0.0 ? 1.0 : 0.0;
  return gamma(0.5 * df, 0.5 * x);
}

double chisquare_tail(double x, int32_t df) {
  if (df <= 0) return x > 1e-10 ? 0.0 : 1.0;
  return gamma_tail(0.5 * df, 0.5 * x);
}

double inverse_chisquare(double p, int32_t df) {
  // Damped Newton steps from x = df. The caps end the search where chisquare cannot reach p
  // (above its clamp 0.9999999999 the steps grow without bound and an infinite step would be
  // halved forever); the last accepted x is returned then. A step that would cross 0 takes
  // x down by a tenth only, so a small quantile needs many steps (about 250 for p = 1e-6 with
  // one degree of freedom); the step cap leaves room for p down to about 1e-20.
  constexpr int max_steps = 1000;
  constexpr int max_halvings = 60;
  double x = df;
  double e = chisquare(x, df) - p;
  for (int iteration = 1; iteration <= max_steps; ++iteration) {
    const double residual = chisquare(x, df) - p;
    double step = -residual / std::exp(log_chisquare_density(x, df));
    if (x + step < 0.0) step = -x / 10.0;
    int halvings = 0;
    while (std::fabs(chisquare(x + step, df) - p) > std::fabs(e)) {
      if (halvings == max_halvings) return x;
      step *= 0.5;
      ++halvings;
    }
    x += step;
    e = chisquare(x, df) - p;
    if (1e-14 * x > std::fabs(step)) return x;
  }
  return x;
}

double weighted_chisquare_tail(std::span<const double> weights, double x) {
  double mean = 0.0;
  double variance = 0.0;
  double third = 0.0;
  double largest = 0.0;
  int terms = 0;
  for (const double w : weights) {
    if (!(w > 0.0)) continue;
    mean += w;
    variance += 2.0 * w * w;
    third += 8.0 * w * w * w;
    largest = std::max(largest, w);
    ++terms;
  }
  if (terms == 0 || !(x > 0.0)) return 1.0;
  const auto cumulants = [&weights](double s, double& k0, double& k1, double& k2) {
    k0 = k1 = k2 = 0.0;
    for (const double w : weights) {
      if (!(w > 0.0)) continue;
      const double d = 1.0 - 2.0 * s * w;
      k0 -= 0.5 * std::log(d);
      k1 += w / d;
      k2 += 2.0 * w * w / (d * d);
    }
  };
  // The saddlepoint s0 with K'(s0) = x: K' rises from 0 (s to minus infinity) through the mean
  // (s = 0) to infinity (s = 1/(2 max w)); K'(s) <= terms/(2|s|) below 0 and
  // K'(s) >= max w/(1 - 2 s max w) above it bound the bracket.
  double low = x > mean ? 0.0 : -0.5 * terms / x;
  double high = x > mean ? 0.5 * (1.0 - largest / x) / largest : 0.0;
  double s = 0.5 * (low + high);
  double k0 = 0.0;
  double k1 = 0.0;
  double k2 = 0.0;
  for (int iteration = 0; iteration < 200; ++iteration) {
    cumulants(s, k0, k1, k2);
    if (k1 > x)
      high = s;
    else
      low = s;
    const double newton = s - (k1 - x) / k2;
    const double next = newton > low && newton < high ? newton : 0.5 * (low + high);
    if (std::abs(next - s) <= 1e-15 * std::max(std::abs(s), 1.0 / largest)) {
      s = next;
      break;
    }
    s = next;
  }
  cumulants(s, k0, k1, k2);
  const double at_mean = 0.5 - third / std::pow(variance, 1.5) / (6.0 * std::sqrt(2.0 * std::numbers::pi));
  const double r2 = 2.0 * (s * x - k0);
  if (std::abs(x - mean) <= 1e-4 * std::sqrt(variance) || !(r2 > 0.0)) return at_mean;
  const double r = std::copysign(std::sqrt(r2), s);
  const double v = s * std::sqrt(k2);
  const double density = std::exp(-0.5 * r2) / std::sqrt(2.0 * std::numbers::pi);
  const double tail = 0.5 * std::erfc(r / std::sqrt(2.0)) + density * (1.0 / v - 1.0 / r);
  return std::clamp(tail, 0.0, 1.0);
}

double log_t_density(double df, double x) {
  const double half = (df + 1.0) / 2.0;
  return gamlog(half) - 0.5 * std::log(pi * df) - gamlog(df / 2.0) - half * std::log(x * x / df + 1.0);
}

double tdist(double df, double x) {
  const double f = fdist(1.0, df, x * x);
  return x >= 0.0 ? (1.0 + f) / 2.0 : (1.0 - f) / 2.0;
}

double log_f_density(double m, double n, double x) {
  return gamlog((m + n) / 2.0) - gamlog(m / 2.0) - gamlog(n / 2.0) + (m / 2.0) * std::log(m) +
         (n / 2.0) * std::log(n) + (n / 2.0 - 1.0) * std::log(x) - ((m + n) / 2.0) * std::log(n * x + m);
}

double fdist(double m, double n, double x) { return beta(m / 2.0, n / 2.0, m * x / (m * x + n)); }

double fdist_tail(double m, double n, double x) { return beta(n / 2.0, m / 2.0, n / (m * x + n)); }

double log_beta_density(double a, double b, double x) {
  return gamlog(a + b) - gamlog(a) - gamlog(b) + (a - 1.0) * std::log(x) + (b - 1.0) * std::log(1.0 - x);
}

double beta(double a, double b, double x) {
  if (x <= 0.0) return 0.0;
  if (x >= 1.0) return 1.0;
  const double s = a + b;
  const bool lower = a >= s * x;
  const double u = lower ? x : 1.0 - x;
  const double v = lower ? 1.0 - x : x;
  const double p = lower ? a : b;
  const double q = lower ? b : a;
  const double t0 = std::exp((p - 1.0) * std::log(u) + q * std::log(v) + gamlog(s) - gamlog(p) - gamlog(q + 1.0));
  double value;
  // t0 u q / p = u^p v^q / (p B(p, q)), the factor in front of the continued fraction.
  if (!beta_series(p, q, u, v, t0, value)) value = t0 * u * q / p * beta_fraction(p, q, u);
  return lower ? value : 1.0 - value;
}

double log_exponential_density(double rate, double x) { return std::log(rate) - x * rate; }

double exponential(double rate, double x) { return 1.0 - std::exp(-x * rate); }

double probit(double p) {
  // normal stays within [5e-11, 1 - 5e-11], so a p beyond reach would double the bracket
  // forever; once the bracket end passes +-64 the extreme finite real is returned instead.
  constexpr double bracket_limit = 64.0;
  if (p <= 0.0) return -huge_real;
  if (p >= 1.0) return huge_real;
  if (p == 0.5) return 0.0;
  double lo;
  double hi;
  if (p > 0.5) {
    lo = 0.0;
    hi = 1.0;
    while (normal(hi) < p) {
      lo = hi;
      hi = 2.0 * hi;
      if (hi > bracket_limit) return huge_real;
    }
  } else {
    hi = 0.0;
    lo = -1.0;
    while (normal(lo) > p) {
      hi = lo;
      lo = 2.0 * lo;
      if (lo < -bracket_limit) return -huge_real;
    }
  }
  // normal jumps by about 4e-10 at |z| = sqrt(3), where its series hands over to the continued
  // fraction; a p inside that jump is never met within 1e-10, so the search also ends once the
  // bracket cannot be split any further.
  double mid = (hi + lo) / 2.0;
  while (std::fabs(normal(mid) - p) > 1e-10) {
    if (normal(mid) > p)
      hi = mid;
    else
      lo = mid;
    mid = (hi + lo) / 2.0;
    if (mid == lo || mid == hi) break;
  }
  return mid;
}

double inverse_standard_normal(double p) {
  if (p <= 0.0) return 1e10;
  if (p >= 1.0) return -1e10;
  const double q = 0.5 - p;
  double z;
  if (std::fabs(q) <= 0.42) {
    const double r = q * q;
    z = q * (((-25.44106049637 * r + 41.39119773534) * r - 18.61500062529) * r + 2.50662823884) /
        ((((3.13082909833 * r - 21.06224101826) * r + 23.08336743743) * r - 8.4735109309) * r + 1.0);
  } else {
    double r = q > 0.0 ? p : 1.0 - p;
    if (r <= 0.0) return q > 0.0 ? 1e10 : -1e10;
    r = std::sqrt(-std::log(r));
    z = (((2.32121276858 * r + 4.85014127135) * r - 2.29796479134) * r - 2.78718931138) /
        ((1.63706781897 * r + 3.54388924762) * r + 1.0);
    if (q < 0.0) z = -z;
  }
  // One Newton step on 1 - normal(z) = p.
  z = z - (normal(z) + p - 1.0) * sqrt_two_pi * std::exp(z * z / 2.0);
  return z;
}

// ---- Discrete distributions ----

double log_poisson_density(double mean, int32_t k) { return k * std::log(mean) - mean - gamlog(k + 1.0); }

double poisson(double mean, int32_t k) {
  if (k < 0) return 0.0;
  return 1.0 - gamma(k + 1.0, mean);
}

double log_negative_binomial_density(double p, double q, double r, int32_t k) {
  return log_combinations(k + r - 1.0, r - 1.0) + r * std::log(p) + k * std::log(q);
}

double negative_binomial(double p, double r, int32_t k) { return beta(r, k + 1.0, p); }

double log_binomial_density(double p, double q, int32_t n, int32_t k) {
  return log_combinations(n, k) + k * std::log(p) + (n - k) * std::log(q);
}

double binomial_dist(double p, int32_t n, int32_t k) { return 1.0 - beta(k + 1.0, static_cast<double>(n - k), p); }

void binomial_density(FArray<double, 2>& table, double p, int32_t n) {
  table(0, 0) = 1.0;
  for (int32_t i = 1; i <= n; ++i) {
    table(i, 0) = table(i - 1, 0) * (1.0 - p);
    for (int32_t j = 1; j <= i - 1; ++j) table(i, j) = p * table(i - 1, j - 1) + table(i - 1, j) * (1.0 - p);
    table(i, i) = p * table(i - 1, i - 1);
  }
}

}  // namespace parlix::prob_dists
