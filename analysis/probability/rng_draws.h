// The one pseudo-random stream of the analysis program and the random deviates drawn from it.
//
// random_uniform is a Wichmann-Hill generator (Applied Statistics algorithm AS 183) on the three
// seeds cfg.seed1, cfg.seed2 and cfg.seed3, so every draw of every module advances one shared
// stream. Every deviate draws only through it, and the number and order of its draws are part of
// its contract: a run reproduces its random results exactly from the same seeds only as long as
// no operation changes how many uniforms it consumes or in which order.
//
// The only state besides the seeds is the spare deviate of the standard normal generator;
// reset_rng_draws() clears it (the driver at start-up, tests before each case).
#pragma once

#include <cstdint>

#include "host/core/farray.h"

namespace parlix::rng_draws {

// Forgets the spare standard normal deviate.
void reset_rng_draws();

// ---- Uniform stream ----

// The next uniform value in [0, 1).
double random_uniform();
// The same with the first seed taken from `seed` instead of cfg.seed1; afterwards both hold the
// new first seed.
double random_uniform(int32_t& seed);
// Uniform on 1..n from one draw.
int32_t random_integer(int32_t n);
// A vector with the bounds of v, one draw per element in order; v's values are not read.
FArray<double, 1> uniform_random_vector(const FArray<double, 1>& v);
// A matrix with the bounds of a, filled column by column with successive draws; a's values are
// not read.
FArray<double, 2> uniform_random_matrix(const FArray<double, 2>& a);

// ---- Random deviates ----

// N(0, 1) by the polar method; every second call returns the spare of the one before and draws
// nothing.
double standard_normal_deviate();
double normal_deviate(double mean, double variance);
// exp of a normal deviate with that mean and variance.
double lognormal_deviate(double mean, double variance);
double logistic_deviate(double mean, double scale);
// Inverse Gaussian with shape lambda and mean mu (note the order).
double inverse_gaussian_deviate(double lambda, double mu);
// Gamma with scale 1: Ahrens-Dieter GS for shape <= 1, Marsaglia-Tsang above.
double standard_gamma_deviate(double shape);
double gamma_deviate(double shape, double scale);
double chisquare_deviate(int32_t df);
double exponential_deviate(double rate);
int32_t poisson_deviate(double mean);
// Failures before the r-th success, success probability p; one draw.
int32_t negative_binomial_deviate(double p, double r);
// Successes in n trials with success probability p; one draw.
int32_t binomial_deviate(double p, int32_t n);

// x = L z + mean with L L' = covariance (Cholesky) and z standard normal deviates drawn for
// x(1), ..., x(n) in order. When the covariance cannot be factored, error is the code of
// linear_algebra::cholesky, x is left as it was and nothing is drawn. Vectors have n elements
// and the covariance is n x n.
void multinormal_deviate(const FArray<double, 1>& mean, const FArray<double, 2>& covariance, FArray<double, 1>& x,
                         int32_t& error);
// x = L z / sqrt(w / df) + mean, with L z as above and then w a chi-square deviate with df
// truncated to an integer for its degrees of freedom (divided by the real df). Errors as above.
void multivariate_t_deviate(const FArray<double, 1>& mean, const FArray<double, 2>& covariance, FArray<double, 1>& x,
                            double df, int32_t& error);

}  // namespace parlix::rng_draws
