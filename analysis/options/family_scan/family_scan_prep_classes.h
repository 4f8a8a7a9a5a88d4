// The variance-component half of the score-test set-up of the SNP-set test: per pedigree the
// covariance derivative of every class premultiplied by V^-1, and the expected information of the
// class variances under the null model.
#pragma once

#include <cstdint>

#include "host/core/farray.h"

namespace parlix::family_scan_prep_option {

// True when every covariance class owns exactly one parameter (its variance, with one trait), so
// that the information of the class variances can be inverted.
[[nodiscard]] bool every_class_has_one_parameter();

// After snp_ped_gwas_setup (se.par at the null estimates, each pedigree's trait_missing and
// swept_tableau stored) and with every class owning one parameter: each pedigree's
// covariance_derivative (n x n x covariance_classes) gets in slice c the matrix V^-1 dV/dtheta_c,
// theta_c the class's variance; null_var_fisher_inverse (classes x classes) becomes the inverse of
// N^-1(a, b) = 1/2 sum over pedigrees of tr(V^-1 dV_a V^-1 dV_b). error = 1, with the message
// written, when a slice cannot be allocated or the inversion fails.
void snp_ped_gwas_class_setup(FArray<double, 2>& null_var_fisher_inverse, int32_t& error);

}  // namespace parlix::family_scan_prep_option
