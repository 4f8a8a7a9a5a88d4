// The summary-file block of one case-control window: its loci, the Fisher and Zmax p-values with
// their error bounds, the most aberrant type in readable form and the sample sizes of both labels.
#pragma once

#include <cstdint>
#include <string>

#include "options/contingency/case_control_entries.h"
#include "options/contingency/window_permutation.h"
#include "support/marker_data_modes.h"

namespace parlix::contingency_option {

// The most aberrant type of window w (model loci w .. w + width - 1) as the codes of entry d show
// it: per locus the allele name (haplotype mode), the two allele names around the first character
// of allele_separator (genotype mode) or the person's phenotype text (phenotype mode), trimmed and
// joined by ",", cut to 10 * width characters.
std::string type_text(analysis_support::DataMode mode, const EntryTable& table, int32_t w, int32_t width, int32_t d);

// Twice the standard error written "(F10.7)" and left-adjusted in its 10 characters, its leading
// blanks moved to the end.
std::string bound_text(double error);

// Writes the block of window w to the summary file: n complete entries, N of them first-label, the
// results of the permutation test, and entry d showing the most aberrant type. Under verbose a
// progress line goes to the terminal.
void print_window_results(analysis_support::DataMode mode, const EntryTable& table, int32_t w, int32_t width,
                          int32_t n, int32_t first_label, const WindowResult& result, int32_t d);

}  // namespace parlix::contingency_option
