// The base set of the pairwise interaction analysis of the SNP association option: the
// predictors whose interactions with partners are tested.
#pragma once

#include <cstdint>

#include "host/core/fixed_text.h"
#include "options/marker_scan/marker_scan_run.h"

namespace parlix::marker_scan_option {

// Where the base set comes from: the user's BASE_PREDICTOR names, the first positions of the
// lasso order, or the first positions of the marginal order (the grand mean first in both).
enum class BaseSetKind { user_named, lasso, marginal };

// A name as the user-named base set matches it: in upper case. Names of one key cannot be told
// apart by BASE_PREDICTOR.
FixedText<16> matching_key(const FixedText<16>& name);

// user_named when cfg.base_predictors > 0, else lasso when cfg.base_set_type is "LASSO", else
// marginal.
BaseSetKind base_set_kind();

// Fills run.permutation_base_predictor (predictor numbers) and run.predictor_name_baseset (their
// names) with the base set in its order and returns its size.
// User names are matched in upper case: a name beginning "GRAND" is the grand mean, one beginning
// "SEX" the sex predictor, a variable's name the variable, a factor's name every level predictor
// of the factor (ascending predictor number); otherwise the SNP of that name, searched from the
// SNP after the last one matched and around. A name that matches nothing is reported and
// skipped. The list holds at most non_snp_predictor_count + base_predictors entries; matching
// ends when it is full.
int32_t build_base_set(MarkerScanRun& run, BaseSetKind kind);

}  // namespace parlix::marker_scan_option
