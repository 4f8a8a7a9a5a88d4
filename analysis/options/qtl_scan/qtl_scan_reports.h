// The reports of the QTL association scan: the table of the summary file (header and one row per
// trait and tested locus), the likelihood-ratio message and the low-count warning of the output
// file, and the list of the ten most significant loci.
#pragma once

#include <cstdint>
#include <string_view>

#include "options/qtl_scan/qtl_scan_state.h"

namespace parlix::qtl_scan_option {

// The header of the summary table; under model 2 it has the RANGE column, and in the inbred-strain
// variant its effects are named by STRAIN.
void write_table_header();

// More than 30 tests are expected.
bool expects_top_list(int32_t scan_loci);

// The p-value text of a locus whose fit did not reach a maximum.
inline constexpr std::string_view not_converged_text = "NOT CONV.";

// The p-value text of a locus whose fit has no maximum: with one trait, its allele counts fit the
// trait exactly; with several, the locus is not ranked, whichever trait its fit has no maximum for
// (the summary file names it after the best fit). Both fill the column of nine.
inline constexpr std::string_view exact_fit_text = "EXACT FIT";
inline constexpr std::string_view unranked_text = " UNRANKED";

// The likelihood-ratio message of the tested locus on the output file.
void write_lrt_message(const ScanState& s);

// The message, on the output file, of a tested locus whose fit did not reach a maximum: no test.
void write_no_test_message(const ScanState& s);

// Checks the allele totals over the informative persons (sd.expected_alleles, `levels` rows): any
// at or below 5.0 marks the locus "**" with a warning on the output file.
void check_low_counts(ScanState& s);

// One summary row per trait: the alleles with the most negative and the most positive effect
// (the lowest allele on ties) of the estimates of the locus's fit, s.polygenic.fit.
void write_table_rows(const ScanState& s);

// One summary row per trait of a locus whose fit has no maximum: no effects, and exact_fit_text
// (one trait) or unranked_text (several) in the P-VALUE column; the locus is kept in s.exact_fits
// with `causes`, the lines that say why.
void write_exact_fit_rows(ScanState& s, const std::vector<std::string>& causes);

// Keeps the locus among the ten smallest p-values when its p-value is strictly below the largest
// kept one. A blank record builds the model-1 record of the tested locus.
void update_top_list(ScanState& s, double p, const locus_report_record* record);

// The list of the ten most significant loci (when kept) and the closing low-count warning.
void write_closing_reports(const ScanState& s);

}  // namespace parlix::qtl_scan_option
