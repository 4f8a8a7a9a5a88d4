// The covariance of a fit's estimates on the directions its data determine.
// Where the information is singular on the free directions (those the constraints and the
// parameters held at a bound leave), a plain inverse does not exist; the data then determine only
// the functions of the parameters that do not change along its null space. The covariance here is
// a generalised inverse of the information, which gives every such estimable function its
// variance; the null space itself comes back as the fit's Estimability, so that no report prints a
// standard error for a parameter that is not estimable, nor for one held at its bound.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engines/estimability.h"
#include "host/core/farray.h"

namespace parlix::optimize {

struct EstimableCovariance {
  FArray<double, 2> covariance;  // (parameters, parameters)
  scoring_engine::Estimability estimability;
  bool from_expected = false;  // the observed information was not positive definite where estimable
};

// A fit's exact expected information on its free directions (those the constraints and the
// parameters held at a bound leave), in coordinates ψ in which every coordinate has unit expected
// information: the parameters move by δθ = frame·δψ.
struct FreeInformation {
  Eigen::MatrixXd frame;     // (n, n), invertible
  Eigen::MatrixXd free;      // (n, f): the free directions in ψ, orthonormal there
  Eigen::MatrixXd expected;  // (f, f): the information on them
};

// The observed information H over ψ on given directions: for columns D (n × m) in ψ, D′HD (m × m);
// none when it cannot be formed.
using ObservedOn = std::function<std::optional<Eigen::MatrixXd>(const Eigen::MatrixXd& directions)>;

// The free directions `free` (columns over the parameters) and the exact expected information
// `expected` of coordinates υ with δθ = along·δυ, taken to the coordinates ψ in which every
// coordinate has unit expected information (ψ_j = υ_j √expected(j, j); 1 where that is not
// positive), the free directions made orthonormal there.
FreeInformation unit_information(const Eigen::MatrixXd& along, const Eigen::MatrixXd& free,
                                 const Eigen::MatrixXd& expected);

// The expected information on the free directions is split by its eigenvalues: those at or below
// 1e-10 of the largest span the flat directions, the others the estimable ones, with basis B
// (taken back to the parameters). The covariance is B (B′HB)⁻¹ B′ with H the observed information
// (`observed` on B, formed on those directions alone: near a flat direction the observed
// information along it is the least reliable), or, when B′HB is not positive definite (or cannot
// be formed), B (B′JB)⁻¹ B′ with J the expected one. For a free, regular information this is the
// inverse of the information on the free directions. `held`: which parameters are held at a bound
// (empty: none), kept in the Estimability with the free directions.
//
// The coordinates decide which eigenvalues are small: with the parameters' own (scaled to unit
// information, unit_information of the identity), two traits that all but copy each other leave
// what keeps the copy 10⁻¹⁵ of what breaks it, as if the data did not determine it; the variance
// search gives coordinates in which the traits are whitened as well.
EstimableCovariance estimable_covariance(const FreeInformation& information, const ObservedOn& observed,
                                         const std::vector<bool>& held = {});

// The same in the parameters' own coordinates: `free` an orthonormal basis (columns) of the free
// directions, `expected` the exact expected information at the estimates, `observed` the observed
// information (read on the free parameters only) or null when it could not be formed.
EstimableCovariance estimable_covariance(const Eigen::MatrixXd& free, const Eigen::MatrixXd& expected,
                                         const Eigen::MatrixXd* observed, const std::vector<bool>& held = {});

// The same for a fit whose only information is the observed one from differences of its
// log-likelihood (likelihood_differences.h), with no bound and no constraint. Its entries carry
// the rounding of the values they are formed from, so the split is made in the parameters' own
// units (those of the differences' common step): the eigenvectors of the information whose
// eigenvalue is at or below `resolution`, the smallest curvature the differences resolve, span
// the flat directions (in the identity frame), and the covariance is the inverse of the
// information on the others.
EstimableCovariance difference_covariance(const Eigen::MatrixXd& information, double resolution);

// The outcome when no basis of the free directions can be formed: no parameter of the n is taken
// as estimable, and the covariance is 0.
EstimableCovariance nothing_estimable(int32_t n);

// Writes to the output file the warning that names the parameters of the n that `estimability`
// finds not estimable, one line each, the number `number(j)` gives (none when it gives 0) before
// the words `name(j)` give:
//  *** WARNING *** THE DATA CANNOT SEPARATE THE PARAMETERS BELOW: THE LOG-LIKELIHOOD STAYS
//  THE SAME ALONG COMBINATIONS OF THEM, SO THEIR ESTIMATES ARE ONE CHOICE AMONG MANY AND
//  THE REPORTS SHOW THEM AS NOT ESTIMABLE, WITHOUT A STANDARD ERROR.
//     2  ADDITIVE VARIANCE OF Y
// Nothing when every parameter is estimable.
void warn_inseparable(const scoring_engine::Estimability& estimability, int32_t n,
                      const std::function<int32_t(int32_t)>& number, const std::function<std::string(int32_t)>& name);

}  // namespace parlix::optimize
