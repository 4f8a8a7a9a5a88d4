// The lasso's tuning constant chosen so that a desired number of predictors is selected.
//
// After the dimension checks the retained predictors are fitted by ordinary (model 1) or
// logistic regression for the starting residuals, the largest useful tuning constant lambda_max
// is found from them, and lambda is bisected on [0, lambda_max] for at most 40 trials: a trial
// that selects more than k predictors raises the lower bound and the next fit starts cold; one
// that selects fewer lowers the upper bound and the next fit starts from its estimates. Trial 40
// accepts a miss of 2. lambda is split into lambda_l1 = lasso_proportion * lambda and
// lambda_group = (1 - lasso_proportion) * lambda. A user value (tuning_constant(2) with
// tuning_constant_set(2) non-zero) gives one fit at that value instead; a value outside
// (0, lambda_max) is replaced by 0.99 lambda_max with a warning and written back.
//
// In ordinary regression both searches fit the response divided by a unit near its spread (a
// power of two, so that nothing is lost), and eps applies in that unit: a trait in any units
// selects the same predictors, with estimates and tuning constants in the trait's units. Every
// estimate the fit leaves at or below eps in that unit comes back as exactly 0.
//
// Outputs: selected, lambda_l1, lambda_group and estimate of the last fit made; best = the
// smallest count above k and at most 3k + 100 that a trial selected (2147483647 when none);
// error 0 when the target was reached or the user value used, 1 otherwise. A dimension error
// writes its message and returns with error 1, every other output untouched. When the run stops
// (an allocation failure, reported with the out-of-memory message, or a stop inside a fit) the
// search returns at once with error 1 and stop_program set.
#pragma once

#include <cstdint>

#include "host/core/farray.h"
#include "probability/rng_draws.h"

namespace parlix::analysis_support {

inline constexpr int32_t tuning_constant_trials = 40;
inline constexpr int32_t no_overshoot = 2147483647;

// The trait's search; x without columns fetches every predictor column (fetch mode).
void find_tuning_constant(rng_draws::WichmannHill& stream, int32_t k, int32_t trait, double eps,
                          const FArray<int32_t, 1>& snp_model, const FArray<bool, 1>& predictor_filter,
                          const FArray<bool, 1>& response_filter, const FArray<double, 2>& x,
                          const FArray<double, 1>& y, int32_t& selected, int32_t& best, int32_t& error,
                          double& lambda_group, double& lambda_l1, FArray<double, 1>& estimate);

// The interaction analysis' search over the columns of x (lasso_penalized_regression_nw): residuals
// about the response mean, every trial warm, no user value and no group rule.
void find_tuning_constant_nw(int32_t k, double eps, const FArray<bool, 1>& predictor_filter,
                             const FArray<bool, 1>& response_filter, const FArray<double, 2>& x,
                             const FArray<double, 1>& y, int32_t& selected, int32_t& best, int32_t& error,
                             FArray<double, 1>& estimate);

}  // namespace parlix::analysis_support
