// The variance-component fit of a model of the user's own (option 31): the polygenic fit of the
// traits, with the mean and covariance that the user's hooks (engines/user_hooks.cpp) supply ahead
// of the built-in models, and the parameters and output that the hooks add. docs/user-hooks.md
// describes the analysis, the hooks' part in it and its report.
#pragma once

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::user_fit_option {

// user_set_dimensions declares the number n of the user's parameters (0 by default); they follow
// the built-in mean, covariance and dosage parameters (before ν under the t model). The fit's
// parameter vector is lent to the hooks (user_model_parameters.h) with the user's parameters after
// its first mean_parameters + covariance_parameters() entries. The model is fitted from two starts
// as the pedigree GWAS fits its null model (support/two_start_fit.h), each fit from the default
// start with the user's parameters at 0, after which user_initial may change any starting value;
// the scoring engine consults user_mean and user_covariance at every value and user_new_loglikelihood
// with every pedigree's log-likelihood. The estimate report of the second fit goes to the summary
// file under " EFFECT ESTIMATES UNDER THE USER MODEL", the log-likelihood of the better fit to the
// output file. The lent vector then holds the estimates of the better fit and user_match_parameters
// is called; user_output receives the summary file's unit, the log-likelihood, the estimates and
// the iterations of that fit, and when it leaves done at 0 and n > 0 the table of the user's
// parameters with their standard errors follows. Sets finished_program. A run without a trait
// (checked before any hook is called), a fit that fails or an n outside 0..most_user_parameters
// (support/user_dimensions.h) is an error that ends the run. With n > 0 the estimate report says
// that its total variance and heritability are those of the built-in classes alone.
void user_model_fit(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::user_fit_option
