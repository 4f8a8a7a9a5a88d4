// The pseudo-random stream of the analysis program and the random deviates drawn from it.
//
// The stream is a Wichmann-Hill generator (Applied Statistics algorithm AS 183) on three seeds it
// holds by value. Every deviate draws only through a stream passed to it, and the number and
// order of its draws are part of its contract: a run reproduces its random results exactly from
// the same seeds only as long as no operation changes how many uniforms it consumes or in which
// order.
//
// Where the stream lives: the driver builds the run's one stream from the seeds of the control
// file when the run starts and hands it down, to the host steps that draw (the binary SNP reader
// with its fill-ins) and to the option's entry, which passes it on to where the draws happen.
// Only the driver reads the configured seeds; the seeds a run leaves are the stream's (seeds()).
// Code below the driver that needs a stream at a later position (a replay of the SNP fill-ins,
// work items run on several threads from their own start) takes a copy of seeds() and builds a
// stream on it. Besides the seeds a stream holds only the spare deviate of the standard normal
// generator, so a new stream starts without one.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "host/core/farray.h"

namespace parlix::rng_draws {

class WichmannHill {
 public:
  // A stream on the three seeds, which it keeps and every draw advances.
  WichmannHill(int32_t seed1, int32_t seed2, int32_t seed3) : seed1_(seed1), seed2_(seed2), seed3_(seed3) {}
  explicit WichmannHill(const std::array<int32_t, 3>& seeds) : WichmannHill(seeds[0], seeds[1], seeds[2]) {}

  // The seeds as the draws so far left them.
  std::array<int32_t, 3> seeds() const { return {seed1_, seed2_, seed3_}; }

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
  // N(0, 1) by the polar method; every second call returns the spare of the one before and
  // draws nothing.
  double standard_normal();

 private:
  double finish_draw();

  int32_t seed1_;
  int32_t seed2_;
  int32_t seed3_;
  double spare_normal_ = 0.0;
  bool spare_valid_ = false;
};

// ---- Uniform stream ----

// The next uniform value in [0, 1).
inline double random_uniform(WichmannHill& stream) { return stream.uniform(); }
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

}  // namespace parlix::rng_draws
