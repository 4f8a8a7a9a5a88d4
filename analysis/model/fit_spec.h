// What a polygenic fit is told. A fit reads its settings from the FitSpec value it is given, never
// from the configuration record: configured(cfg) gives the settings of the run's control file, and
// a caller that wants a fit of its own (a quiet refit, a start from earlier estimates, an estimate
// report to the summary file) changes its copy and hands that to
// estimate_polygenic_qtl_option::estimate_polygenic_qtl or analysis_support::fit_from_two_starts.
// What a fit finds comes back in its optimize::FitResult (estimates, log-likelihood, per-pedigree
// log-likelihoods, t parameter, heritability); nothing of a fit is left in cfg.
#pragma once

#include <cstdint>

#include "engines/scoring_model.h"
#include "host/core/constants.h"

namespace parlix::fit_spec {

// Where the fit starts: the least-squares start, first scored with the identity or with the
// expected information as its information, or the values the caller gives (PolygenicModel's
// initial_par).
enum class FitStart { identity, expected_information, given };

// What the fit reports once it has converged: nothing; the estimate summary; the estimate summary,
// the pedigree outlier test and every pedigree's person residual test.
enum class FitReport { quiet, estimates, full };

struct FitSpec {
  // The mean: its parameters (the traits' predictors, then one effect per expected allele count
  // and trait) and the constraint rows on them; the expected allele counts (a tested locus's
  // counts, a SNP's dosage column) are the caller's, which it keeps while the fit runs.
  int32_t mean_parameters = 0;
  int32_t constraints = 0;
  scoring_engine::ExpectedAlleles expected_alleles;
  bool include_x_qtl_component = true;  // the X-QTL class adds its dosage parameter
  int32_t maximum_iterations = 100;
  // Only the values of persons typed at the SNPs count (the pedigree-based GWAS, whose tests
  // compare the fits of those persons).
  bool snp_pedigree_association = false;
  // The locus whose alleles label the expected-allele effects in the estimate summary; 0 none.
  int32_t tested_locus = 0;
  FitStart start = FitStart::identity;
  FitReport report = FitReport::full;
  bool report_to_summary_file = false;  // the estimate summary goes to the summary file, not the output file
  // A search that does not converge warns as soon as it ends (optimize::warn_not_converged); a
  // caller that chooses between fits warns for the one it keeps instead.
  bool warn_not_converged = true;
  // The number of the fit in the run: the first (1) keeps each pedigree's log-likelihood as its
  // first one when retain_first_likelihoods is set.
  int32_t problem = 1;
};

// The settings of the control file: the mean and constraints the trait lines give (with the
// expected allele counts of sd.expected_alleles under use_expected_alleles), the iteration
// limit, model locus 1 as the tested locus, the least-squares start scored from the identity, the
// report by echo (0 quiet, otherwise full) to the output file, the first fit of the run.
FitSpec configured(const Constants& c);

}  // namespace parlix::fit_spec
