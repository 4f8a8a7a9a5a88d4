// The likelihood-ratio refits of the best SNPs of the pedigree GWAS: the SNPs with the smallest
// score p-values refitted one at a time under the polygenic model with one additive SNP effect
// per trait, each given a likelihood-ratio p-value and its effect estimates.
#pragma once

#include <cstdint>

#include "host/core/farray.h"
#include "options/family_scan/family_scan_null_model.h"
#include "options/family_scan/family_scan_score_test.h"
#include "probability/rng_draws.h"

namespace parlix::family_scan_option {

// The results of the refits, column f for the f-th best SNP in score order; unallocated when
// lrt_snps is 0.
struct BestSnpFits {
  int32_t lrt_snps = 0;
  FArray<double, 1> lrt_pvalue;    // 1..lrt_snps
  FArray<int32_t, 1> sort_key_lrt;  // ascending order of lrt_pvalue
  FArray<double, 2> estimate;      // (trait, f): the SNP effect per copy of allele 2
  FArray<double, 2> std_error;     // (trait, f): filled only with standard_error_option = 1
  FArray<bool, 2> estimated;       // (trait, f): false when no estimate is to be shown
  FArray<bool, 1> estimated_sd;    // f: false when no standard error is to be shown
  FArray<double, 1> loglikelihood;  // f: the refit's maximised log-likelihood; NaN when not fitted
  FArray<int32_t, 1> degrees_of_freedom;  // f: the traits tested at the SNP
};

// The polygenic fit (the host's estimate_polygenic_qtl by default).
using PolygenicFit = optimize::FitResult (*)(const fit_spec::FitSpec& spec, bool last,
                                             estimate_polygenic_qtl_option::PolygenicModel& model);

// L = min(best, tested SNPs) (nothing happens when L <= 0). Per best SNP in
// score order the genotypes are fetched again, every missing genotype with the fill-in the score
// test drew for it (nothing is drawn from `stream` for a SNP fetched before), and screened as in
// the score test; a trait below min_minor_allele_count shows no estimate and leaves the
// degrees of freedom (with a count of 0 no standard error of the SNP is shown), but its effect is
// fitted all the same. null.polygenic is fitted from the start null.spec gives, the null estimates in
// its initial_par, the genotype scores as the expected allele counts of the mean (mean parameters
// the null's plus one effect per trait, constraints the null's) and the SNP as the tested locus.
// A successful fit gives the p-value of 2(l1 - l0) on T - k degrees of freedom, which replaces
// the SNP's score p-value, and the estimates; a failed fit keeps the score p-value and shows no
// estimates. The first L entries of tests.sort_key are then put in order of the new p-values;
// the rest keep the score order. The output file receives per refitted SNP, in score order, its
// log-likelihood (without the term -(N/2) ln 2 pi, as the null's), 2(l1 - l0) and the degrees of
// freedom, or that the fit failed. In debug mode each SNP's score and likelihood-ratio p-values and
// their difference go to the summary file, marked "***" when they differ by 0.1 or more.
void refit_best_snps(rng_draws::WichmannHill& stream, NullModel& null, ScoreTests& tests, int32_t best,
                     BestSnpFits& fits, PolygenicFit fit);
void refit_best_snps(rng_draws::WichmannHill& stream, NullModel& null, ScoreTests& tests, int32_t best,
                     BestSnpFits& fits);

}  // namespace parlix::family_scan_option
