// The table "BEST LASSO INTERACTION PREDICTORS" of the lasso interaction analysis: its heading and
// one row per chosen term, written to the summary file.
#pragma once

#include <string>

#include "host/core/fixed_text.h"
#include "options/marker_scan/marker_scan_run.h"

namespace parlix::marker_scan_option {

// The heading: title (ordinary or logistic regression) and the two column-heading lines.
void write_interaction_heading(int32_t linear_model);

// One row: the member p-value cell (blank unless 0 < p <= 1), the leave-one-out cell (blank when
// the full fit failed or |loot| > 0.99999999), the estimate cell (blank when the full fit failed,
// the p-value cell is blank or loot < 0), then the member names: all but the last at 16
// characters, the last trimmed, two blanks between names.
std::string interaction_row(const interaction_term_type& term, double loot, double estimate, bool full_fit_failed);

}  // namespace parlix::marker_scan_option
