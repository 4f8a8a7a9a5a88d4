// The genotyping success-rate filters of the binary SNP data.
#pragma once

#include <cstdint>

#include "input/snp_replay.h"

namespace parlix::data_readers {

// Drops from the analysis, by flags alone (the packed arrays are not changed):
// - the SNPs of the range read at which the share of typed persons with a genotype,
//   (N - genotype_count(4))/N, is below min_success_rate_per_snp (when that is above 0):
//   snp_locus%excluded := 1, xlinked_snps and snps_to_analyze lowered, zoom_snp and major_snp
//   set to 0 when dropped (with a warning, once per run, under the options that use them);
// - then the typed persons whose share of genotyped SNPs among the SNPs still analysed is below
//   min_success_rate_per_person (when that is above 0): person%typed_at_snps := 0. Without a
//   dropped SNP the read's missing counts are used; otherwise the missing codes of the kept SNPs
//   are counted again (none in all-phased data, only unphased slots in mixed data).
// Lists of what was dropped, or a line saying that nothing was, go to the output file.
// `persons_excluded` and `snps_excluded` return the numbers dropped by this call. After a streamed
// read the genotypes are counted again from the file, as `replay` (the read's) makes them.
void filter_on_success_rates(const SnpReplay& replay, int32_t& persons_excluded, int32_t& snps_excluded);

}  // namespace parlix::data_readers
