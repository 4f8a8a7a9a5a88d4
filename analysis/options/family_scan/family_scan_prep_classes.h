// The variance-component half of the score-test set-up of the SNP-set test: per pedigree the
// covariance derivative of every class premultiplied by V^-1, the pieces of the projection that
// removes the estimated mean parameters, and the expected information of the class variances
// under the null model with the mean parameters estimated.
#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <vector>

#include "engines/scoring_model.h"
#include "host/core/farray.h"

namespace parlix::family_scan_prep_option {

// What the projection P = V^-1 - V^-1 X M^-1 X'V^-1 needs beyond each pedigree's V^-1, so that
// the group tests allow for the estimated mean parameters without any people x people matrix:
// X the design of the free mean directions over all observations, M = X'V^-1 X.
struct MeanProjection {
  Eigen::MatrixXd mean_inverse;            // M^-1 (k x k)
  std::vector<Eigen::MatrixXd> inverse_x;  // per pedigree V_p^-1 X_p (n x k)
  Eigen::VectorXd x_residual;              // X'V^-1 r (k), zero at an exact fit of the mean
  std::vector<Eigen::MatrixXd> x_class_x;  // per class X'V^-1 dV_c V^-1 X (k x k)
};

// True when every covariance class owns exactly one parameter (its variance, with one trait), so
// that the information of the class variances can be inverted.
[[nodiscard]] bool every_class_has_one_parameter();

// After snp_ped_gwas_setup at the null estimates `null_par` of `model` (each pedigree's trait_missing,
// mean_derivative and swept_tableau stored, null_mean_fisher_inverse = M^-1, all in the traits'
// scales trait_scale) and with every class owning one parameter: each pedigree's
// covariance_derivative (n x n x covariance_classes) gets in slice c the matrix V^-1 dV/dtheta_c,
// theta_c the class's variance, V and its derivatives in the same scales; projection is filled; and
// null_var_fisher_inverse (classes x classes) becomes the inverse of
// N^-1(a, b) = 1/2 tr(P dV_a P dV_b)
//            = 1/2 [sum_p tr(V^-1 dV_a V^-1 dV_b) - 2 tr(M^-1 X'V^-1 dV_a V^-1 dV_b V^-1 X)
//                   + tr(M^-1 S_a M^-1 S_b)],  S_c = X'V^-1 dV_c V^-1 X.
// error = 1, with the message written, when a slice cannot be allocated or the inversion fails.
void snp_ped_gwas_class_setup(const FArray<double, 1>& null_par, const scoring_engine::ScoringModel& model,
                              const FArray<double, 2>& null_mean_fisher_inverse, const std::vector<double>& trait_scale,
                              FArray<double, 2>& null_var_fisher_inverse, MeanProjection& projection,
                              int32_t& error);

}  // namespace parlix::family_scan_prep_option
