// Two services of the variance-component models: the least-squares start of a fit and the number
// of covariance parameters of the current model.
#pragma once

#include <cstdint>

namespace parlix::analysis_support {

// Fits the mean parameters alone by ordinary least squares (the optimiser's mode 100), as starting
// values of a later variance-component fit. During the fit echo, verbose, standard_error_option and
// retain_first_likelihoods are 0, option is 100 and parameters is mean_parameters; all six are
// restored afterwards, while exact_differential (both true) and diagonal_covariance_matrices (1)
// stay set. problem ends one lower. se.fisher_information is allocated for the fit and freed;
// se.saved_par and se.mean_par are (re)allocated and left equal to the estimates. A fit that
// cannot be formed leaves them not a number (the caller checks before using them).
void conduct_least_squares();

// The covariance parameters of the model: per class k with b = covariance_factors(k),
// b(b + 1)/2 for "INBRED-STRAIN" and b(b + 1)/2 + (quantitative_traits − b)b otherwise (0 for
// b < 1), plus the X-ADDITIVE dosage parameter when x_linked_additive_component > 0 and the X-QTL
// one when include_x_qtl_component is not 0 and x_linked_qtl_component > 0.
int32_t covariance_parameters();

}  // namespace parlix::analysis_support
