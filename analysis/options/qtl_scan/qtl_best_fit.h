// The best locus fit of the QTL association scan by Akaike's information criterion, and the
// deviance reports, each headed by the fit it reports.
#pragma once

#include <cstdint>

#include "options/qtl_scan/qtl_scan_state.h"
#include "probability/rng_draws.h"

namespace parlix::qtl_scan_option {

// Offers the fit just made at the tested locus (numbers: its scan index and 0), with its
// log-likelihood and its free parameters (parameters - constraints), as a candidate. The first fit
// with the smallest aic = 2 free_parameters - 2 ln L stays the best, with its name, its
// log-likelihood and, with DEVIANCES, its per-pedigree log-likelihoods.
void consider_locus_fit(ScanState& s, double loglikelihood, int32_t free_parameters);

// The deviance report of the fit just made at the tested locus, headed by the locus. The
// report's simulations draw from `stream`, as do those of report_best_fit.
void report_locus_deviances(rng_draws::WichmannHill& stream, const ScanState& s);

// The end of the scan's report in the summary file: the best fit with its aic and log-likelihood.
// With DEVIANCES (not in the inbred-strain variant) the output file then receives the deviance
// report of the best fit, from its kept per-pedigree log-likelihoods, which the pedigree summary
// holds from then on. Nothing when no locus was fitted.
void report_best_fit(rng_draws::WichmannHill& stream, const ScanState& s);

}  // namespace parlix::qtl_scan_option
