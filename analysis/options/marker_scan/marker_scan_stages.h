// The stages of the SNP association option, run in this order by snp_association_testing:
// predictor set-up, marginal tests, (with a plot file) lasso weight renewal and the plot file,
// marginal reports, lasso selection, then one interaction analysis. Each stage works on the call's MarkerScanRun. A fatal error inside a stage writes
// its message and sets sd.run_status.stop_program; a stage that ends the option sets sd.run_status.finished_program.
// The entry checks both after every stage and returns at once when either is set. The stages that
// fetch predictor values take the run's stream, from which a fetch draws the fill-ins of missing
// genotypes.
#pragma once

#include <cstdint>

#include "host/core/farray.h"
#include "input/snp_replay.h"
#include "options/marker_scan/marker_scan_cells.h"
#include "options/marker_scan/marker_scan_run.h"
#include "probability/rng_draws.h"

namespace parlix::marker_scan_option {

// Predictor j is a SNP outside the SNPs read (FIRST_INCLUDED_SNP..LAST_INCLUDED_SNP) or one that
// the success-rate filter took out of the analysis (snp_locus_type%excluded): no test, table,
// plot row, lasso or interaction analysis takes it, and no count of tests includes it.
bool excluded_snp(const MarkerScanRun& run, int32_t j);

// Compaction of trait 1's predictor list, the non-SNP predictor and group records, the retained
// predictors, the predictor counts, the response y and the case-control check.
void set_up_predictors(MarkerScanRun& run);

// Every candidate predictor tested alone against the trait under the dominance models asked for,
// then ranked (grand mean first). After a streamed SNP read the columns are read again as `snps`
// (the read's replay record) makes them.
void run_marginal_tests(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps, MarkerScanRun& run);

// The lasso weights of the described SNPs (describe_tested_snps: those with a marginal p-value,
// of chromosome type "A", "Z" or "X") renewed from their minor-allele frequencies.
void renew_lasso_weights(const FArray<SnpDescription, 1>& described);

// The plot file's header and one row per predictor: every named predictor, then every SNP with a
// marginal p-value, in SNP order, with its description; the file is then closed and kept.
void write_plot_file(MarkerScanRun& run, const FArray<SnpDescription, 1>& described);

// The best marginal predictors (at most `listed` beside the grand mean, at least one row) and the
// false-discovery-rate table.
void write_marginal_reports(MarkerScanRun& run, int32_t listed);

// Lasso selection of `desired` predictors beside the grand mean (more when more are retained), its
// refit and report; ends the option (finished_program) unless an interaction analysis follows.
void run_lasso_selection(rng_draws::WichmannHill& stream, MarkerScanRun& run, int32_t desired);

// Base-set pairwise interaction analysis, listing at most `listed` pairs (or partners of each base
// predictor); ends the option.
void run_pairwise_interaction_analysis(rng_draws::WichmannHill& stream, MarkerScanRun& run, int32_t listed);

// Lasso interaction analysis, selecting `desired` terms beside the grand mean; ends the option.
void run_lasso_interaction_analysis(rng_draws::WichmannHill& stream, MarkerScanRun& run, int32_t desired);

}  // namespace parlix::marker_scan_option
