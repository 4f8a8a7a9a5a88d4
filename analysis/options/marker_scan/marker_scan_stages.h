// The stages of the SNP association option, run in this order by snp_association_testing:
// predictor set-up, marginal tests, marginal reports, lasso selection, then one interaction
// analysis. Each stage works on the call's MarkerScanRun. A fatal error inside a stage writes
// its message and sets cfg.stop_program; a stage that ends the option sets cfg.finished_program.
// The entry checks both after every stage and returns at once when either is set.
#pragma once

#include "options/marker_scan/marker_scan_run.h"

namespace parlix::marker_scan_option {

// Compaction of trait 1's predictor list, the non-SNP predictor and group records, the retained
// predictors, the predictor counts, the response y and the case-control check.
void set_up_predictors(MarkerScanRun& run);

// Every candidate predictor tested alone against the trait under the dominance models asked for,
// then ranked (grand mean first).
void run_marginal_tests(MarkerScanRun& run);

// The plot file, the best marginal predictors and the false-discovery-rate table; closes the
// plot file for keeping.
void write_marginal_reports(MarkerScanRun& run);

// Lasso selection of predictors, its refit and report; ends the option (finished_program) unless
// an interaction analysis follows.
void run_lasso_selection(MarkerScanRun& run);

// Base-set pairwise interaction analysis; ends the option.
void run_pairwise_interaction_analysis(MarkerScanRun& run);

// Lasso interaction analysis; ends the option.
void run_lasso_interaction_analysis(MarkerScanRun& run);

}  // namespace parlix::marker_scan_option
