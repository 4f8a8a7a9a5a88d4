// The table of pedigree log-likelihoods that the options fitting a pedigree likelihood by peeling
// write to the summary file.
#pragma once

#include <string_view>
#include <vector>

namespace parlix::analysis_support {

// The heading (a blank line before it), a blank line, " PEDIGREE            LOG-LIKELIHOOD", then
// one row per pedigree: its name and per_pedigree[p - 1] "(1X,A8,F26.10)" when its status is
// "PEELING_ENGINE", "SKIPPED" in place of the number otherwise; after a blank line the row TOTAL.
// A value that rounds to 0 at ten decimals is written as 0, never "-0.0000000000".
void write_pedigree_loglikelihoods(std::string_view heading, const std::vector<double>& per_pedigree, double total);

}  // namespace parlix::analysis_support
