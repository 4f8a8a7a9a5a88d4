// The best locus fit of the QTL association scan by Akaike's information criterion, and the
// deviance reports, each headed by the fit it reports.
#pragma once

#include <cstdint>

#include "model/optimize.h"
#include "options/qtl_scan/qtl_scan_state.h"
#include "probability/rng_draws.h"

namespace parlix::qtl_scan_option {

// Offers the fit just made at the tested locus (numbers: its scan index and 0), with its
// log-likelihood and its free parameters (parameters - constraints), as a candidate. The first fit
// with the smallest aic = 2 free_parameters - 2 ln L stays the best, with its name, its
// log-likelihood and, with DEVIANCES, its per-pedigree log-likelihoods.
void consider_locus_fit(ScanState& s, double loglikelihood, int32_t free_parameters);

// The likelihood-ratio test of `fit`, the fit just made at the tested locus, with its free
// parameters, against the null model. A fit that reached its maximum is offered to the choice above,
// and its statistic, p-value and p-value text are set and its message written: true. A fit short
// of its maximum is no candidate and gets no test: the p-value text "NOT CONV." and a message that
// says so; false.
bool test_locus_fit(ScanState& s, const optimize::FitResult& fit, int32_t free_parameters);

// The deviance report of `fit`, just made at the tested locus, against the null model, headed by
// the locus. The report's simulations draw from `stream`, as do those of report_best_fit.
void report_locus_deviances(rng_draws::WichmannHill& stream, const ScanState& s, const optimize::FitResult& fit);

// The end of the scan's report in the summary file: the best fit with its aic and log-likelihood,
// then the loci left out of the ranking because their fit has no maximum (with several traits each
// with the lines that name the trait its allele counts fit exactly). With
// DEVIANCES (not in the inbred-strain variant) the output file then receives the deviance report
// of the best fit, from its kept per-pedigree log-likelihoods, which the pedigree summary holds
// from then on. No best fit when no locus was fitted.
void report_best_fit(rng_draws::WichmannHill& stream, const ScanState& s);

}  // namespace parlix::qtl_scan_option
