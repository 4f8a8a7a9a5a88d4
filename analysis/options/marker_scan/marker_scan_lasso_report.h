// The table "BEST LASSO PREDICTORS" of the SNP association option's lasso selection, and the
// warnings about its refit.
#pragma once

#include "host/core/fixed_text.h"
#include "options/marker_scan/marker_scan_run.h"

namespace parlix::marker_scan_option {

// The warning that goes with a leave-one-out status: "FULL    " (the estimates could not be
// computed) or "PARTIAL " (some indices could not); nothing for "NONE    ".
void warn_about_refit(const FixedText<8>& status);

// Writes the table to the summary file: title, trait, model size, tuning constants, headings and
// one row per selected predictor in the lasso order (the grand mean, first, is not listed). Reads
// lasso_count, active_lasso, permutation_lasso, predictor_name_lasso, lasso_pvalue, loot_value,
// full_estimate, refit_status, the tuning constants and snp_model; the SNP rows fetch raw
// genotype scores into run.z for their Hardy-Weinberg columns.
void write_lasso_report(MarkerScanRun& run);

}  // namespace parlix::marker_scan_option
