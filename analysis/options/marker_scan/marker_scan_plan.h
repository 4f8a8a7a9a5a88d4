// The analyses that one call of the SNP association option runs, decided from the interaction
// keywords and the analysis flags of the control file before any data is read.
#pragma once

#include <cstdint>

#include "host/core/constants.h"
#include "host/core/fixed_text.h"

namespace parlix::marker_scan_option {

// The decided values of the configuration variables that switch the analyses (under their names),
// or the keyword fault that stops the option instead (the other fields are then not decided).
struct AnalysisPlan {
  enum class Fault {
    none,
    unknown_base_set_type,     // a base set from the best predictors, neither "LASSO" nor "MARGINAL"
    unknown_interaction_kind,  // interaction_analysis matches none of the known values
  };
  Fault fault = Fault::none;
  FixedText<8> interaction_analysis;  // "NONE" for every value that switches the interactions off
  int32_t interaction_levels = 0;
  int32_t do_marginal_analysis = 0;
  int32_t do_lasso_analysis = 0;
  int32_t do_interaction_analysis = 0;

  // Some analysis runs.
  bool any() const { return do_marginal_analysis == 1 || do_lasso_analysis == 1 || do_interaction_analysis == 1; }
};

// interaction_analysis decides:
//   "F", "FALSE", "N", "NO", "NONE", "NOT_SET": no interaction analysis (levels 0), the value
//     becomes "NONE";
//   "LASSO": with interaction_levels above 1 the lasso interaction analysis, which needs the
//     lasso and the marginal tests; else no interaction analysis (levels 0);
//   "BASE-ALL", "BASEBASE": with interaction_levels above 1 the pairwise analysis at level 2, on
//     the user's base predictors when any are named (base_set_type not examined), else on a base
//     set of base_set_size > 0 best predictors of the lasso ("LASSO": lasso and marginal tests)
//     or of the marginal tests ("MARGINAL"); without either, or at level 1 or below, none;
//   anything else: the fault.
// The lasso always brings the marginal tests with it. Flags not named keep their values.
[[nodiscard]] AnalysisPlan decide_analyses(const Constants& c);

// Writes the decided values into the configuration (a plan without fault).
void adopt_plan(const AnalysisPlan& plan, Constants& c);

}  // namespace parlix::marker_scan_option
