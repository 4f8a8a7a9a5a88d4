// The summary table of the NPL option: the p-value of every reported statistic at every analysis
// point.
#pragma once

#include "host/core/farray.h"
#include "options/npl/npl_plan.h"

namespace parlix::npl_option {

// The title, the method, the headings and one row per point, or " NO PEDIGEES ANALYZED." when no
// pedigree entered the totals.
void write_sharing_report(const SharingPlan& plan, bool any_pedigree_used, const FArray<double, 2>& pvalue);

}  // namespace parlix::npl_option
