// The fit of the polygenic variance-component model: the model of the configuration (the traits'
// predictors, the expected-allele effects under use_expected_alleles, the covariance classes, the
// t model) fitted by maximum likelihood with the scoring engine and the optimiser, and its reports.
#pragma once

#include <cstdint>

namespace parlix::estimate_polygenic_qtl_option {

// Fits the model of the configuration:
// 1. the coefficient columns of the covariance classes (read_coefficient_data(1, 1)) when
//    `coefficient` is not allocated;
// 2. genetic_model_routines::initial(): the layout, bounds, constraint rows and starting values;
// 3. the per-pedigree result arrays degrees_of_freedom and quadratic_form (pedigrees);
// 4. problem = its value on entry + 1, then the optimiser's variance-component search;
// 5. the reports: the estimate summary when echo is not 0; when echo > 0 the pedigree outlier test
//    and, pedigree by pedigree (each evaluated again at the estimates), the person residual test;
// 6. with `last` set, the search's arrays are freed (optimize::clean_up_search).
// On success error = 0 and the estimates are in saved_par (parameters entries), the maximised
// log-likelihood (without the 2π term) in final_loglikelihood, and, with standard_error_option = 1,
// the standard errors in saved_std_err; a search that did not converge has written its warning and
// still succeeds. error = 1 for a model that cannot be set up (stop_program set), a failure of the
// coefficient columns, a start whose log-likelihood is not finite and a sample without any
// measured value; the last two write their message without the termination line, which the caller
// adds. `first` is not used.
void estimate_polygenic_qtl(int32_t first, bool last, int32_t& error);

}  // namespace parlix::estimate_polygenic_qtl_option
