// The covariance of a variance-component fit's estimates on the directions its data determine.
// Where the expected information is singular on the free directions (those the constraints and the
// parameters held at a bound leave), a plain inverse does not exist; the data then determine only
// the functions of the parameters that do not change along its null space. The covariance here is
// a generalised inverse of the information, which gives every such estimable function its
// variance; the null space itself comes back as the fit's Estimability, so that no report prints a
// standard error for a parameter that is not estimable.
#pragma once

#include <Eigen/Core>
#include <cstdint>

#include "engines/estimability.h"
#include "host/core/farray.h"

namespace parlix::optimize {

struct EstimableCovariance {
  FArray<double, 2> covariance;  // (parameters, parameters)
  scoring_engine::Estimability estimability;
  bool from_expected = false;  // the observed information was not positive definite where estimable
};

// `free`: an orthonormal basis (columns) of the free directions; `expected`: the exact expected
// information at the estimates; `observed`: the observed information, read on the free parameters
// only, or null when it could not be formed.
//
// In the coordinates in which every parameter has unit expected information (the parameter times
// the square root of its information, the scale), the free directions are made orthonormal again
// and the scaled information on them is split by its eigenvalues: those at or below 1e-10 of the
// largest span the flat directions, the others the estimable ones, with basis B (taken back to the
// parameters). The covariance is B (B′HB)⁻¹ B′ with H the observed information, or, when B′HB is not
// positive definite (or H is missing), B (B′JB)⁻¹ B′ with J the expected one. For a free, regular
// information this is the inverse of the information on the free directions.
EstimableCovariance estimable_covariance(const Eigen::MatrixXd& free, const Eigen::MatrixXd& expected,
                                         const Eigen::MatrixXd* observed);

// The outcome when no basis of the free directions can be formed: no parameter of the n is taken
// as estimable, and the covariance is 0.
EstimableCovariance nothing_estimable(int32_t n);

}  // namespace parlix::optimize
