// Special functions and probability distributions: log-gamma and its derivatives, log
// densities, distribution functions, tails and quantiles of the continuous and discrete
// distributions that the tests and likelihoods of the program use.
//
// Every function is a pure computation: no messages, no configuration, no state except the
// coefficient tables of gamlog, digam and trigam, each filled on its function's first call.
// The stopping thresholds are single-precision constants kept as their widened double values
// (1.000000013351432e-10, ...), and pi is used truncated as written (3.14159265358979), so the
// results are fixed to the last digit; the accuracy this leaves is about 1e-9 absolute for the
// incomplete gamma and beta functions and 2e-8 relative for the upper gamma tail.
#pragma once

#include <cstdint>
#include <span>

#include "host/core/farray.h"

namespace parlix::prob_dists {

// ---- Special functions (Spouge's approximation with a = 10) ----

// log Gamma(x), x > 0.
double gamlog(double x);
// psi(x), the derivative of log Gamma, x > 0.
double digam(double x);
// psi'(x), the second derivative of log Gamma, x > 0.
double trigam(double x);
// log C(n, k) = gamlog(n + 1) - gamlog(k + 1) - gamlog(n - k + 1).
double log_combinations(double n, double k);
// Row m of Pascal's triangle: c(j) = C(m, j) for j = 0..n (0 above m). c is indexed from 0 to
// at least n.
void pascal(int32_t n, int32_t m, FArray<double, 1>& c);

// ---- Continuous distributions ----

double log_normal_density(double mean, double variance, double x);
double normal_dist(double mean, double variance, double x);
// Standard normal distribution function; stays within [5e-11, 1 - 5e-11] through the clamp of
// gamma.
double normal(double x);
double log_lognormal_density(double mean, double variance, double x);
double lognormal(double mean, double variance, double x);
double log_logistic_density(double mean, double scale, double x);
double logistic(double mean, double scale, double x);
// Inverse Gaussian with mean mu and shape mu * phi.
double log_inverse_gaussian_density(double mu, double phi, double x);
double inverse_gaussian(double mu, double phi, double x);
double log_gamma_density(double shape, double scale, double x);
double gamma_dist(double shape, double scale, double x);
// Lower regularised incomplete gamma P(a, x), clamped to [1e-10, 0.9999999999] except when the
// series converges (small values then come back unclamped).
double gamma(double a, double x);
// Upper regularised incomplete gamma Q(a, x), no clamp: accurate far into the tail.
double gamma_tail(double a, double x);
double log_chisquare_density(double x, int32_t df);
double chisquare(double x, int32_t df);
double chisquare_tail(double x, int32_t df);
// The x with chisquare(x, df) = p, for 0 < p < 1 and df >= 1.
double inverse_chisquare(double p, int32_t df);
// Upper tail P(sum_i w_i X_i > x) of a sum of independent chi-square variables X_i of one degree
// of freedom with positive weights w_i, by the saddlepoint approximation of the tail: with
// K(s) = -1/2 sum log(1 - 2 s w_i) and K'(s0) = x, r = sign(s0) sqrt(2 (s0 x - K(s0))) and
// v = s0 sqrt(K''(s0)), P = 1 - Phi(r) + phi(r) (1/v - 1/r); at the mean itself its limit
// 1/2 - skewness/(6 sqrt(2 pi)). Its relative error stays within a few per cent far into the
// tail. 1 when x <= 0 or no weight is positive.
double weighted_chisquare_tail(std::span<const double> weights, double x);
double log_t_density(double df, double x);
double tdist(double df, double x);
// The F log density with n numerator and m denominator degrees of freedom (the reverse of
// fdist).
double log_f_density(double m, double n, double x);
// The F distribution function with m numerator and n denominator degrees of freedom.
double fdist(double m, double n, double x);
double fdist_tail(double m, double n, double x);
double log_beta_density(double a, double b, double x);
// Regularised incomplete beta I_x(a, b): the term-by-term series where it converges within 100
// terms, else a continued fraction with the series' own front factor, so that the two meet
// without a seam (within 2e-10 relative of the series summed to the end).
double beta(double a, double b, double x);
double log_exponential_density(double rate, double x);
double exponential(double rate, double x);
// The z with normal(z) = p, by bisection; the extreme finite reals for p outside (0, 1) and for
// p so close to 0 or 1 that normal cannot reach it.
double probit(double p);
// The upper quantile: z with 1 - normal(z) = p; +-1e10 for p outside (0, 1).
double inverse_standard_normal(double p);

// ---- Discrete distributions ----

double log_poisson_density(double mean, int32_t k);
// P(X <= k) for X Poisson with that mean.
double poisson(double mean, int32_t k);
// Log probability of k failures before the r-th success (success probability p, q = 1 - p).
double log_negative_binomial_density(double p, double q, double r, int32_t k);
double negative_binomial(double p, double r, int32_t k);
double log_binomial_density(double p, double q, int32_t n, int32_t k);
// P(X <= k) for X binomial with n trials and success probability p.
double binomial_dist(double p, int32_t n, int32_t k);
// table(i, j) = probability of j successes in i trials for 0 <= j <= i <= n; table is indexed
// from 0 to at least n in both dimensions and is not written above the diagonal.
void binomial_density(FArray<double, 2>& table, double p, int32_t n);

}  // namespace parlix::prob_dists
