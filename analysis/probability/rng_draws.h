// The one pseudo-random stream of the analysis program and the random deviates drawn from it.
//
// The stream is a Wichmann-Hill generator (Applied Statistics algorithm AS 183) on the three
// seeds cfg.seed1, cfg.seed2 and cfg.seed3, so every draw of every module advances one shared
// stream. Every deviate draws only through it, and the number and order of its draws are part of
// its contract: a run reproduces its random results exactly from the same seeds only as long as
// no operation changes how many uniforms it consumes or in which order.
//
// The stream is an object, WichmannHill; the run has one, shared_stream(), on the seeds of the
// configuration record. New code takes it as an argument (the overloads with a WichmannHill&
// first); random_uniform() and the deviates without one draw from the shared stream. Its only
// state besides the seeds is the spare deviate of the standard normal generator, which
// reset_rng_draws() clears (the driver at the start of every run, tests before each case).
#pragma once

#include <cstdint>
#include <span>

#include "host/core/farray.h"

namespace parlix::rng_draws {

class WichmannHill {
 public:
  // A stream on the three seeds, which every draw advances in place.
  WichmannHill(int32_t& seed1, int32_t& seed2, int32_t& seed3) : seed1_(&seed1), seed2_(&seed2), seed3_(&seed3) {}

  // The next uniform value in [0, 1).
  double uniform();
  // The next out.size() uniform values in order, the values as many calls of uniform() give them;
  // long runs are computed many draws at a time, so they cost far less per draw.
  void uniform(std::span<double> out);
  // Exchanges 1 .. exchanges of a Fisher-Yates shuffle of values, 0 <= exchanges < values.size():
  // exchange i + 1 (i from 0) swaps values[i] with values[i + floor((n - i) u)], n = values.size()
  // and u the next draw, so values[0 .. exchanges - 1] end as a random draw without replacement.
  // It draws exactly the values uniform() would, one an exchange; long runs cost far less a draw.
  void shuffle_front(std::span<uint8_t> values, int32_t exchanges);
  // Advances the stream by `count` draws without making them: the seeds count calls of
  // uniform() leave.
  void skip(int64_t count);
  // The next uniform value with the first seed taken from `seed` instead of the stream's;
  // afterwards both hold the new first seed.
  double uniform(int32_t& seed);
  // N(0, 1) by the polar method; every second call returns the spare of the one before and
  // draws nothing.
  double standard_normal();

  // Forgets the spare standard normal deviate.
  void reset();
  bool holds_spare_normal() const { return spare_valid_; }

 private:
  double finish_draw();

  int32_t* seed1_;
  int32_t* seed2_;
  int32_t* seed3_;
  double spare_normal_ = 0.0;
  bool spare_valid_ = false;
};

// The run's one stream, on cfg.seed1, cfg.seed2 and cfg.seed3.
WichmannHill& shared_stream();

// Forgets the spare standard normal deviate of the shared stream.
void reset_rng_draws();

// ---- Uniform stream ----

// The next uniform value in [0, 1).
inline double random_uniform(WichmannHill& stream) { return stream.uniform(); }
inline double random_uniform() { return shared_stream().uniform(); }
// The same with the first seed taken from `seed` instead of cfg.seed1; afterwards both hold the
// new first seed.
inline double random_uniform(int32_t& seed) { return shared_stream().uniform(seed); }
// Uniform on 1..n from one draw.
int32_t random_integer(WichmannHill& stream, int32_t n);
// A vector with the bounds of v, one draw per element in order; v's values are not read.
FArray<double, 1> uniform_random_vector(WichmannHill& stream, const FArray<double, 1>& v);
// A matrix with the bounds of a, filled column by column with successive draws; a's values are
// not read.
FArray<double, 2> uniform_random_matrix(WichmannHill& stream, const FArray<double, 2>& a);

// ---- Random deviates ----

// N(0, 1) by the polar method; every second call returns the spare of the one before and draws
// nothing.
inline double standard_normal_deviate(WichmannHill& stream) { return stream.standard_normal(); }
double normal_deviate(WichmannHill& stream, double mean, double variance);
// exp of a normal deviate with that mean and variance.
double lognormal_deviate(WichmannHill& stream, double mean, double variance);
double logistic_deviate(WichmannHill& stream, double mean, double scale);
// Inverse Gaussian with shape lambda and mean mu (note the order).
double inverse_gaussian_deviate(WichmannHill& stream, double lambda, double mu);
// Gamma with scale 1: Ahrens-Dieter GS for shape <= 1, Marsaglia-Tsang above.
double standard_gamma_deviate(WichmannHill& stream, double shape);
double gamma_deviate(WichmannHill& stream, double shape, double scale);
double chisquare_deviate(WichmannHill& stream, int32_t df);
double exponential_deviate(WichmannHill& stream, double rate);
int32_t poisson_deviate(WichmannHill& stream, double mean);
// Failures before the r-th success, success probability p; one draw. A p outside (0, 1] draws
// nothing, returns 0 and sets error to 1 (else 0). The count stops where the running sum stops
// growing, so the search always ends.
[[nodiscard]] int32_t negative_binomial_deviate(WichmannHill& stream, double p, double r, int32_t& error);
// Successes in n trials with success probability p; one draw.
int32_t binomial_deviate(WichmannHill& stream, double p, int32_t n);

// x = L z + mean with L L' = covariance (Cholesky) and z standard normal deviates drawn for
// x(1), ..., x(n) in order. When the covariance cannot be factored, error is the code of
// linear_algebra::cholesky, x is left as it was and nothing is drawn. Vectors have n elements
// and the covariance is n x n.
void multinormal_deviate(WichmannHill& stream, const FArray<double, 1>& mean, const FArray<double, 2>& covariance,
                         FArray<double, 1>& x, int32_t& error);
// x = L z / sqrt(w / df) + mean, with L z as above and then w a chi-square deviate with df
// truncated to an integer for its degrees of freedom (divided by the real df). Errors as above.
void multivariate_t_deviate(WichmannHill& stream, const FArray<double, 1>& mean, const FArray<double, 2>& covariance,
                            FArray<double, 1>& x, double df, int32_t& error);

// ---- The same on the shared stream ----

inline int32_t random_integer(int32_t n) { return random_integer(shared_stream(), n); }
inline FArray<double, 1> uniform_random_vector(const FArray<double, 1>& v) {
  return uniform_random_vector(shared_stream(), v);
}
inline FArray<double, 2> uniform_random_matrix(const FArray<double, 2>& a) {
  return uniform_random_matrix(shared_stream(), a);
}
inline double standard_normal_deviate() { return shared_stream().standard_normal(); }
inline double normal_deviate(double mean, double variance) { return normal_deviate(shared_stream(), mean, variance); }
inline double lognormal_deviate(double mean, double variance) {
  return lognormal_deviate(shared_stream(), mean, variance);
}
inline double logistic_deviate(double mean, double scale) { return logistic_deviate(shared_stream(), mean, scale); }
inline double inverse_gaussian_deviate(double lambda, double mu) {
  return inverse_gaussian_deviate(shared_stream(), lambda, mu);
}
inline double standard_gamma_deviate(double shape) { return standard_gamma_deviate(shared_stream(), shape); }
inline double gamma_deviate(double shape, double scale) { return gamma_deviate(shared_stream(), shape, scale); }
inline double chisquare_deviate(int32_t df) { return chisquare_deviate(shared_stream(), df); }
inline double exponential_deviate(double rate) { return exponential_deviate(shared_stream(), rate); }
inline int32_t poisson_deviate(double mean) { return poisson_deviate(shared_stream(), mean); }
[[nodiscard]] inline int32_t negative_binomial_deviate(double p, double r, int32_t& error) {
  return negative_binomial_deviate(shared_stream(), p, r, error);
}
inline int32_t binomial_deviate(double p, int32_t n) { return binomial_deviate(shared_stream(), p, n); }
inline void multinormal_deviate(const FArray<double, 1>& mean, const FArray<double, 2>& covariance,
                                FArray<double, 1>& x, int32_t& error) {
  multinormal_deviate(shared_stream(), mean, covariance, x, error);
}
inline void multivariate_t_deviate(const FArray<double, 1>& mean, const FArray<double, 2>& covariance,
                                   FArray<double, 1>& x, double df, int32_t& error) {
  multivariate_t_deviate(shared_stream(), mean, covariance, x, df, error);
}

}  // namespace parlix::rng_draws
