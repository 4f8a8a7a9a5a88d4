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

// The smallest change of the log-likelihood that its values show near fx: forty times the rounding
// of a value, machine epsilon × (1 + |fx|) (a second difference combines up to four values; a margin
// of ten over that).
double value_rounding(double fx);

// The smallest curvature that second differences of step `step` resolve where the log-likelihood
// is fx: value_rounding(fx) over the square of the step. A direction along which the information
// is smaller cannot be told from one along which the log-likelihood is flat.
double resolved_curvature(double fx, double step = information_step);

// What the log-likelihood at a point of the differences gives: its value, no value (the likelihood
// cannot be computed there, and the step is shortened), or a stop of the run.
enum class PointKind { value, impossible, stopped };
using PointValue = std::function<PointKind(const Eigen::VectorXd& x, double& loglikelihood)>;

// A curvature below this is taken as none: a direction along which the log-likelihood curves less
// (a standard error above 1000) is flat.
inline constexpr double flat_curvature_limit = 1.0e-6;

struct CurvatureDifferences {
  Eigen::VectorXd score;        // central differences along the directions, taken back to the parameters
  Eigen::MatrixXd information;  // the observed information
  bool complete = true;         // every direction was measured over a step of its own
  bool stopped = false;         // an evaluation stopped the run (nothing else is set)
};

// The score and the observed information at x, where the log-likelihood is fx, from differences
// along the eigenvectors of `first`, a first measure of the information there or nearby (taken in
// the coordinates in which each parameter has unit information), each over a step of its own: the
// one over which the log-likelihood falls by fall_aimed_at(fx) on either side, found from the
// curvature of `first` and refined by the fall measured (a direction of curvature below
// flat_curvature_limit stops at the step that limit gives). The fall, not the step, is fixed, so
// the differences resolve every direction alike however the parameters are scaled and however
// large the log-likelihood is: its rounding, which grows with its size, stays far below the fall.
// Each difference of step h is combined with the one of step 2h so that their error of order h²
// cancels. A step that leaves the points where the likelihood can be computed is halved; an entry
// no step can measure keeps the value of `first` (`complete` false).
CurvatureDifferences curvature_differences(const PointValue& value, const Eigen::VectorXd& x, double fx,
                                           const Eigen::MatrixXd& first);

// The fall of the log-likelihood over the steps of curvature_differences: 1e-7 (1 + |fx|), far
// above the rounding of values of that size, and at most 1e-2, so that a step spans at most a
// seventh of a standard error.
double fall_aimed_at(double fx);

// The inverse of the symmetric m on the eigenvectors of positive eigenvalue (relative to the
// largest), 0 elsewhere; `definite` tells whether every eigenvalue was positive. An empty matrix
// has an empty inverse.
Eigen::MatrixXd reduced_inverse(const Eigen::MatrixXd& m, bool& definite);

// The warning of a search on a pedigree likelihood that did not converge within `iterations`
// steps: " *** WARNING *** THE PARAMETER SEARCH DID NOT CONVERGE IN <n> ITERATIONS; THE BEST
// ESTIMATES ARE REPORTED." (output file; "1 ITERATION" for one).
void warn_search_not_converged(int32_t iterations);

}  // namespace parlix::optimize
