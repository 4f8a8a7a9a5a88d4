// Lasso and group-lasso fits by cyclic coordinate descent.
//
// The criterion is one half of the residual sum of squares (model 1) or the negative
// log-likelihood of a 0/1 response (any other model), plus for every predictor its L1 penalty
// times |estimate| and for every group its penalty times the Euclidean norm of its estimates.
// Predictors 1..P0 are the named predictors of the trait (records non_snp_predictor, groups
// non_snp_group), predictor P0 + s is SNP s (snp_locus, groups snp_group in slots
// non_snp_groups + g). A weight of 0 leaves a predictor or group unpenalised.
//
// Full sweeps over every eligible predictor alternate with sweeps over the selected ones; at most
// 5000 sweeps, converged when the sum of squared changes of a sweep is below eps. Estimates at or
// below eps come back as exactly 0. Filters: an empty predictor_filter makes every predictor
// eligible (true = eligible); an empty response_filter uses every person (true = excluded).
// The callers check the dimensions (find_tuning_constant): y, response_filter and the rows of x
// have one entry per person; snp_model, retained_in_model, predictor_filter and estimate one per
// predictor.
//
// On an allocation failure of a work vector the out-of-memory message and the termination line
// are written, stop_program is set, and estimate, selected and largest_group are left as they
// were. When the run stops inside a column fetch (stop_program set by it) the fit returns at
// once; the outputs are then incomplete.
#pragma once

#include <cstdint>

#include "host/core/farray.h"
#include "probability/rng_draws.h"

namespace parlix::analysis_support {

inline constexpr int32_t lasso_max_sweeps = 5000;

// The trait's fit. x without columns: every column is fetched (fetch mode) and p = P0 +
// binary_snps; otherwise p = columns of x. warm_start non-zero starts from the estimates passed
// in. selected counts the predictors above eps or retained; largest_group is the size of the
// largest group whose members are all above eps (never below largest_retained_group_size).
void lasso_penalized_regression(rng_draws::WichmannHill& stream, int32_t selection_limit, int32_t trait,
                                int32_t warm_start, double lambda_group, double lambda_l1, double eps,
                                const FArray<int32_t, 1>& snp_model, const FArray<int32_t, 1>& retained_in_model,
                                const FArray<bool, 1>& predictor_filter, const FArray<bool, 1>& response_filter,
                                const FArray<double, 2>& x, const FArray<double, 1>& y, int32_t& selected,
                                int32_t& largest_group, FArray<double, 1>& estimate);

// The interaction analysis' fit on the columns of x: one L1 penalty lambda for every predictor
// but predictor 1 (unpenalised and always visited), no groups and no retained predictors.
// selected counts the predictors above eps, plus 1 when predictor 1 is not.
void lasso_penalized_regression_nw(int32_t selection_limit, int32_t warm_start, double lambda, double eps,
                                   const FArray<bool, 1>& predictor_filter, const FArray<bool, 1>& response_filter,
                                   const FArray<double, 2>& x, const FArray<double, 1>& y, int32_t& selected,
                                   FArray<double, 1>& estimate);

}  // namespace parlix::analysis_support
