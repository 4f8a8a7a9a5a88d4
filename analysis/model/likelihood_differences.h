// Derivatives of a log-likelihood that is known only by its values (the peeling engine gives no
// score): the score and the observed information from differences, for the optimiser's searches
// on pedigree likelihoods. A parameter may have a lower bound below which the likelihood is never
// evaluated: next to it the differences are one-sided.
#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <functional>
#include <limits>

namespace parlix::optimize {

class DifferenceLikelihood {
 public:
  // The log-likelihood at x; false when it could not be computed (the search then stops).
  using Value = std::function<bool(const Eigen::VectorXd& x, double& loglikelihood)>;

  // `lower` bounds every parameter from below (minus infinity: no bound).
  explicit DifferenceLikelihood(Value value, double lower = -std::numeric_limits<double>::infinity())
      : value_(std::move(value)), lower_(lower) {}

  bool value(const Eigen::VectorXd& x, double& loglikelihood) const { return value_(x, loglikelihood); }

  // The score g at x, where the log-likelihood is fx: central differences of step 1e-5 where the
  // parameter lies at least one step above its bound, else forward differences of second order.
  bool score(const Eigen::VectorXd& x, double fx, Eigen::VectorXd& g) const;

  // The observed information a (minus the second derivatives) at x: central differences of step
  // 1e-4 where the parameter lies at least two steps above its bound, else forward ones.
  bool information(const Eigen::VectorXd& x, double fx, Eigen::MatrixXd& a) const;

 private:
  Value value_;
  double lower_;
};

// The step of the differences of DifferenceLikelihood::information.
inline constexpr double information_step = 1.0e-4;

// The smallest curvature that second differences of step `step` resolve where the log-likelihood
// is fx: forty times the rounding of a value, machine epsilon × (1 + |fx|), over the square of the
// step (a second difference combines up to four values; a margin of ten over that). A direction
// along which the information is smaller cannot be told from one along which the log-likelihood is
// flat.
double resolved_curvature(double fx, double step = information_step);

// The inverse of the symmetric m on the eigenvectors of positive eigenvalue (relative to the
// largest), 0 elsewhere; `definite` tells whether every eigenvalue was positive. An empty matrix
// has an empty inverse.
Eigen::MatrixXd reduced_inverse(const Eigen::MatrixXd& m, bool& definite);

// The warning of a search on a pedigree likelihood that did not converge within `iterations`
// steps: " *** WARNING *** THE PARAMETER SEARCH DID NOT CONVERGE IN <n> ITERATIONS; THE BEST
// ESTIMATES ARE REPORTED." (output file; "1 ITERATION" for one).
void warn_search_not_converged(int32_t iterations);

}  // namespace parlix::optimize
