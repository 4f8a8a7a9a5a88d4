/*
 * Refits the null model with the genotype scores of each of the best SNPs added to the mean, and
 * turns the gain in log-likelihood into a likelihood-ratio p-value. refit_best_snps takes the SNPs
 * in score-test order, refit_snp fills column f of the results for each, and the SNP order is then
 * rearranged by the new p-values. A SNP that cannot be tested, or whose refit fails, still
 * receives a p-value, so that every entry can be sorted. The results in BestSnpFits stay in score
 * order throughout; only tests.sort_key is reordered.
 */
#include "options/family_scan/family_scan_lrt.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "model/estimate_polygenic_qtl.h"
#include "model/fit_spec.h"
#include "model/unbounded_likelihood.h"
#include "options/family_scan/marker_dosage_option.h"
#include "options/family_scan/minor_tally_option.h"
#include "probability/prob_dists.h"
#include "support/report_cells.h"

namespace parlix::family_scan_option {
namespace {


// Score and likelihood-ratio p-values differing by this much or more are marked in debug mode.
constexpr double marked_difference = 0.10000000149011612;

void allocate_fits(int32_t traits, int32_t snps, BestSnpFits& fits) {
  fits.lrt_snps = snps;
  fits.lrt_pvalue.allocate(snps);
  fits.sort_key_lrt.allocate(snps);
  fits.estimate.allocate(traits, snps);
  fits.std_error.allocate(traits, snps);
  fits.estimated.allocate(traits, snps);
  fits.estimated.fill(true);
  fits.estimated_sd.allocate(snps);
  fits.estimated_sd.fill(true);
  fits.loglikelihood.allocate(snps);
  // NaN marks a SNP without a usable refit. The report tests for it before reading
  // degrees_of_freedom, which is set only after a successful refit.
  fits.loglikelihood.fill(std::numeric_limits<double>::quiet_NaN());
  fits.degrees_of_freedom.allocate(snps);
}

const FixedText<16>& snp_name(int32_t u) {
  return cfg.snp_binary_files != 0 ? sd.snp_locus(u).name : sd.locus(u).name;
}

// The log-likelihood of every refit, in score order, in the output file.
void write_refit_loglikelihoods(const NullModel& null, const ScoreTests& tests, const BestSnpFits& fits) {
  msg::write(msg::Route::OutputOnly,
             {" LOG-LIKELIHOODS OF THE REFITS OF THE BEST SNPS (WITHOUT THE TERM -(N/2) LN(2 PI)):",
              "  SNP NAME                  LOG-LIKELIHOOD      2(L1 - L0)  DEGREES OF FREEDOM"});
  for (int32_t f = 1; f <= fits.lrt_snps; ++f) {
    const double l1 = fits.loglikelihood(f);
    const std::string_view name = snp_name(tests.sort_key(f)).view();
    if (std::isnan(l1)) {
      msg::write(msg::Route::OutputOnly, {name, "NOT FITTED"}, "(2X,A16,4X,A)");
      continue;
    }
    // "(F24.8)" and "(F16.8)", or exponent forms of those widths where the numbers do not fit.
    const std::string loglikelihood = field_text::fixed_or_exponent_text(l1, 24, 8);
    // Twice the gain over the null fit: log-likelihoods of -100 and -103 give 6.
    const std::string statistic = field_text::fixed_or_exponent_text(2.0 * (l1 - null.null_loglikelihood), 16, 8);
    msg::write(msg::Route::OutputOnly, {name, loglikelihood, statistic, int64_t{fits.degrees_of_freedom(f)}},
               "(2X,A16,A,A,I20)");
  }
}

// The f-th SNP shows nothing: no estimate of any trait and no standard error.
void hide_estimates(int32_t f, BestSnpFits& fits) {
  for (int32_t t = 1; t <= static_cast<int32_t>(fits.estimated.size(1)); ++t) fits.estimated(t, f) = false;
  fits.estimated_sd(f) = false;
}

void write_debug_row(int32_t u, double score_p, double lrt_p) {
  const std::string_view name = snp_name(u).view();
  const double difference = lrt_p - score_p;
  const analysis_support::NumberCell score_text = analysis_support::value_cell(score_p);
  const analysis_support::NumberCell lrt_text = analysis_support::value_cell(lrt_p);
  const analysis_support::NumberCell difference_text = analysis_support::value_cell(difference);
  if (std::abs(difference) < marked_difference)
    fmt::write(summary_unit, "(4(A,4X))", {name, score_text.view(), lrt_text.view(), difference_text.view()});
  else
    fmt::write(summary_unit, "(5(A,4X))", {name, score_text.view(), lrt_text.view(), difference_text.view(), "***"});
}

// Refits SNP u, the f-th best, and records its p-value and estimates.
void refit_snp(rng_draws::WichmannHill& stream, NullModel& null, int32_t f, int32_t u, PolygenicFit fit,
               FArray<double, 1>& score, FArray<int32_t, 1>& code, std::vector<int32_t>& minor_count,
               ScoreTests& tests, BestSnpFits& fits) {
  const int32_t traits = cfg.quantitative_traits;
  marker_dosage_option::GenotypeCounts counts{};
  marker_dosage_option::fetch_real_snp_genotypes(stream, 0, u, score, counts, &code);
  const int32_t scored = counts[0] + counts[1] + counts[2];
  // Starts at all traits, so a SNP that fails the next test counts as wholly skipped.
  int32_t skipped = traits;
  // Goes on only if the scored genotypes are not all in the first class or all in the last. With
  // nothing scored, all counts are 0 and the SNP is skipped too.
  if (counts[0] != scored && counts[2] != scored) {
    minor_tally_option::count_minor_alleles(u, code, minor_count);
    skipped = 0;
    for (int32_t t = 1; t <= traits; ++t) {
      const int32_t count = minor_count[static_cast<std::size_t>(t - 1)];
      if (count >= cfg.min_minor_allele_count) continue;
      ++skipped;
      // The trait's estimate is hidden, but the SNP is still refitted as long as another trait has
      // enough minor alleles. A trait with none at all also hides the standard error of the whole
      // SNP.
      fits.estimated(t, f) = false;
      if (count == 0) fits.estimated_sd(f) = false;
    }
  }
  if (skipped == traits) {
    // 2.0 lies above any real p-value, so it sets the SNP apart in the score results, while the
    // ratio test gets the neutral 1.0 for sorting.
    tests.score_pvalue(u) = 2.0;
    fits.lrt_pvalue(f) = 1.0;
    hide_estimates(f, fits);
    return;
  }
  // The null model with the SNP's genotype scores in the mean, one effect per trait.
  fit_spec::FitSpec spec = null.spec;
  spec.mean_parameters += traits;
  // The span only points into score, which must therefore stay alive and unchanged until the fit
  // returns.
  spec.expected_alleles = {.values = std::span<const double>(score.data(), static_cast<std::size_t>(score.size())),
                           .rows = 1};
  spec.tested_locus = u;
  const optimize::FitResult refit = fit(spec, false, null.polygenic);
  if (refit.status == optimize::fit_unbounded)
    unbounded_likelihood::write(msg::warning_head, msg::cat("THE REFIT AT SNP ", snp_name(u).trim()), "ITS SCORE TEST STANDS.",
                                refit.no_maximum);
  // A refit short of its maximum gives no likelihood ratio test: the score test stands.
  if (refit.status != 0 || !refit.converged) {
    // Borrowing the score p-value lets the SNP keep a meaningful place in the final order,
    // although its log-likelihood stays NaN.
    fits.lrt_pvalue(f) = tests.score_pvalue(u);
    hide_estimates(f, fits);
    return;
  }
  fits.loglikelihood(f) = refit.loglikelihood;
  fits.degrees_of_freedom(f) = traits - skipped;
  const double statistic = 2.0 * (refit.loglikelihood - null.null_loglikelihood);
  // One degree of freedom per trait that was not skipped: 3 traits with 1 skipped give 2.
  fits.lrt_pvalue(f) = prob_dists::chisquare_tail(statistic, traits - skipped);
  // Must come before the next assignment, which replaces the score p-value that this row compares.
  if (cfg.debug_mode != 0) write_debug_row(u, tests.score_pvalue(u), fits.lrt_pvalue(f));
  tests.score_pvalue(u) = fits.lrt_pvalue(f);
  // The SNP effects follow the null model's mean parameters: with 3 of those and 2 traits they are
  // parameters 4 and 5.
  const int32_t effects = null.spec.mean_parameters;
  for (int32_t t = 1; t <= traits; ++t) {
    // An effect the data cannot separate from the rest of the model shows no estimate.
    if (!refit.estimability.estimable(effects + t)) {
      fits.estimated(t, f) = false;
      continue;
    }
    // Stored even for a trait skipped above, whose estimated flag stays false; readers have to
    // check the flag before using the value.
    fits.estimate(t, f) = refit.estimates(effects + t);
    if (cfg.standard_error_option == 1) fits.std_error(t, f) = refit.standard_errors(effects + t);
  }
}

}  // namespace

void refit_best_snps(rng_draws::WichmannHill& stream, NullModel& null, ScoreTests& tests, int32_t best,
                     BestSnpFits& fits, PolygenicFit fit) {
  // No more SNPs are refitted than were tested: with 1000 scanned and 990 skipped, best = 20 gives
  // 10.
  const int32_t snps = std::min(best, cfg.total_snps - tests.skipped_snps);
  // Reset before the early return, so results of a previous call never survive.
  fits = BestSnpFits{};
  if (snps <= 0) return;
  const int32_t traits = cfg.quantitative_traits;
  allocate_fits(traits, snps, fits);
  if (cfg.debug_mode != 0)
    fmt::write(summary_unit, "(//A)", {"SNP NAME     P-VALUES:  SCORE          LRT          DIFFERENCE"});

  FArray<double, 1> score(cfg.people);
  FArray<int32_t, 1> code(cfg.people);
  std::vector<int32_t> minor_count(static_cast<std::size_t>(traits), 0);
  for (int32_t f = 1; f <= snps; ++f)
    refit_snp(stream, null, f, tests.sort_key(f), fit, score, code, minor_count, tests, fits);

  // Has to run before the reordering below, because it pairs sort_key(f) with column f of the
  // fits.
  write_refit_loglikelihoods(null, tests, fits);
  tools::key_sort_reals(fits.lrt_pvalue, fits.sort_key_lrt);
  FArray<int32_t, 1> temp_int_array(snps);
  // sort_key_lrt holds positions in the score order, not SNP numbers, so it is applied on top of
  // sort_key. SNPs 7, 3, 9 with positions 2, 3, 1 become 3, 9, 7. The temporary array is needed
  // because writing in place would overwrite entries still to be read. Afterwards the SNP at rank
  // r has its estimates in column sort_key_lrt(r). Entries of sort_key beyond the refitted SNPs
  // keep their score order.
  for (int32_t f = 1; f <= snps; ++f) temp_int_array(f) = tests.sort_key(fits.sort_key_lrt(f));
  for (int32_t f = 1; f <= snps; ++f) tests.sort_key(f) = temp_int_array(f);
}

// Supplies the standard polygenic fit; the longer overload accepts any other function of that
// type.
void refit_best_snps(rng_draws::WichmannHill& stream, NullModel& null, ScoreTests& tests, int32_t best,
                     BestSnpFits& fits) {
  refit_best_snps(stream, null, tests, best, fits, &estimate_polygenic_qtl_option::estimate_polygenic_qtl);
}

}  // namespace parlix::family_scan_option
