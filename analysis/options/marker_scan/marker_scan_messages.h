// Message forms that several stages of the SNP association option share.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "host/core/messages.h"
#include "options/marker_scan/marker_scan_run.h"

namespace parlix::marker_scan_option {

// A fatal message (to the screen under verbose and to the output file); sets sd.run_status.stop_program.
void stop_with(std::initializer_list<fmt::Item> lines);

// The name of the trait's variable, trailing blanks removed.
std::string trait_name(const MarkerScanRun& run);

// A lasso search missed its target of k predictors (grand mean included) and returned a model of
// `selected`; `best` is the next larger model met (analysis_support::no_overshoot when none).
// `analysis` names the search in the first line: "LASSO ANALYSIS" or "LASSO INTERACTION ANALYSIS".
void warn_about_lasso_fallback(std::string_view analysis, const MarkerScanRun& run, int32_t k, int32_t selected,
                               int32_t best);

// A warning to the output file; its screen copy (under verbose) carries one more, blank, line.
void warn(std::initializer_list<fmt::Item> lines);

// A warning that also goes to the summary file; its screen copy carries one more, blank, line.
void warn_with_summary_copy(std::initializer_list<fmt::Item> lines);

}  // namespace parlix::marker_scan_option
