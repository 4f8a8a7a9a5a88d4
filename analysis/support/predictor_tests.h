// Tests of predictors in the regression models of unrelated persons: the logistic score
// statistic at given coefficients, and leave-one-out tests of every predictor but the first of a
// linear or logistic model. Failure comes back in an error code or a status text; nothing prints.
#pragma once

#include <cstdint>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "support/regression.h"

namespace parlix::analysis_support {

// The score statistic U'I⁻¹U of the logistic model at beta (eta not clamped), with x(1..n, 1..p)
// and y(1..n); U the score, I the expected information. With beta the maximum-likelihood estimates
// of a model without some coefficients and 0 for those, it is the efficient score statistic of
// the missing coefficients. When the information cannot be solved, or the statistic would not be
// finite, error is not 0 (a linear_algebra error code) and statistic keeps the value it had.
// Its work arrays come from `work` (see RegressionWorkspace); the form without allocates them.
void logistic_score_test(int32_t n, int32_t p, const FArray<double, 2>& x, const FArray<double, 1>& y,
                         const FArray<double, 1>& beta, double& statistic, int32_t& error, RegressionWorkspace& work);
void logistic_score_test(int32_t n, int32_t p, const FArray<double, 2>& x, const FArray<double, 1>& y,
                         const FArray<double, 1>& beta, double& statistic, int32_t& error);

// The F test of one predictor added to a least-squares fit that leaves `df` residual degrees of
// freedom: total is the residual sum of squares without the predictor, explained what the
// predictor removes of it, rss what is left. The statistic is df explained / rss; 0 (p-value 1)
// when df <= 0 or nothing varies (total not above 0); +infinity (p-value 0) when the fit leaves
// nothing of a response that varies (rss not above 0, total above 0). The p-value is the
// F(1, df) tail.
double one_predictor_f_statistic(double df, double total, double explained, double rss);
double one_predictor_f_pvalue(double df, double f_statistic);

// Fits the model on all p columns of x (model 1 linear, 2 logistic from coefficients 0; any other
// model fails), then tests each predictor 2..p by refitting without it: its column is exchanged
// with column p and the fit runs on columns 1..p-1. Model 1 refers the fit without predictor i to
// one_predictor_f_pvalue with n - p degrees of freedom (so n <= p gives p-value 1.0); model 2
// refers 2(L - L_i) to chi-square with 1 degree of freedom, the refit starting from coefficients
// 0 (as the full fit does: a start at the full estimates can stall where the dropped predictor
// carried a large effect) and counting as failed unless it met its stopping rule. estimate and
// pvalue hold at least p entries; pvalue(1) = 0.0.
// status: "NONE    " every fit succeeded; "FULL    " the full fit failed (estimates 0.0, p-values
// -1.0); "PARTIAL " some refit failed (its p-value 1.0, the other predictors still tested).
// x is changed during the call and comes back as it was. The refits share one workspace.
void leave_one_out_tests(int32_t model, FArray<double, 2>& x, const FArray<double, 1>& y, FixedText<8>& status,
                         FArray<double, 1>& estimate, FArray<double, 1>& pvalue);

}  // namespace parlix::analysis_support
