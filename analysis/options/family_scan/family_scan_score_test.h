// The per-SNP multi-trait score test of the pedigree GWAS: every SNP tested for an additive effect
// on all traits at once against the null model, from the per-pedigree set-up alone.
#pragma once

#include <cstdint>

#include "engines/scoring_model.h"
#include "host/core/farray.h"
#include "options/family_scan/family_scan_prep_option.h"
#include "probability/rng_draws.h"

namespace parlix::family_scan_option {

struct ScoreTests {
  FArray<double, 1> score_pvalue;  // per SNP number up to the last scanned; 2.0 when skipped or not scanned
  FArray<int32_t, 1> sort_key;     // the SNPs in ascending order of score_pvalue (skipped last)
  int32_t skipped_snps = 0;
};

// Tests SNPs 1..total_snps in order. Per SNP the genotype scores are fetched with random fill-in
// from `stream`; a SNP whose counted genotypes are all of one homozygote (or none) is skipped, and
// a trait whose minor-allele count is below min_minor_allele_count is left out (the SNP is skipped
// when every trait is). The statistic U_K' I_KK^-1 U_K over the kept traits K uses the efficient
// information Q - W' N W (N = null_mean_fisher_inverse; a diagonal element below 1e-10 or NaN at
// its pivot floored to 1e-10) and has |K| degrees of freedom. Both are formed in the null model's
// frame (`model`, with the per-pedigree set-up and its `observations`): where it decorrelates the
// traits, a SNP that keeps every trait is tested on the SNP effects of the frame's traits, the
// same test in any order of the traits and with near copies among them, and one that leaves some
// out on the effects of the kept traits, taken back to them. Skipped SNPs are listed in the
// output file with their minor-allele counts, then their total; the counts of the tested SNPs go
// to the summary file in debug mode. Under the t model the pedigrees' terms take ν from the null
// estimates `null_par`. The SNPs are screened and tested on the run's threads, the fill-ins drawn
// beforehand in SNP order, so that results and files do not depend on the number of threads.
// False, with the message written, when every SNP is skipped.
[[nodiscard]] bool run_score_tests(rng_draws::WichmannHill& stream, const scoring_engine::ScoringModel& model,
                                   const FArray<double, 1>& null_par, const FArray<double, 2>& null_mean_fisher_inverse,
                                   const family_scan_prep_option::FrameObservations& observations, ScoreTests& result);

}  // namespace parlix::family_scan_option
