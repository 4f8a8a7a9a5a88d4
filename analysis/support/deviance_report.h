// Per-pedigree deviances between a reference fit and the current fit, the ordered-subset test of
// whether the deviance gathers in the pedigrees that come first in an order, and the choice of the
// best of a series of fits by Akaike's information criterion.
#pragma once

#include <cstdint>
#include <span>

#include "host/core/farray.h"
#include "probability/rng_draws.h"

namespace parlix::analysis_support {

// Writes to the output file the deviance 2 (current − reference) of every pedigree before the
// proband pedigrees, largest first, and the ordered-subset statistic (the largest sum of the first
// k deviances) with its p-value over `samples` shuffles drawn from `stream`: the share of shuffles
// whose largest sum reaches the statistic, within 1e-10 of the sum of the |deviances| (the same
// deviances summed in another order may round below it). `reference` and `current` hold each
// pedigree's copy-weighted log-likelihood (index p − 1, as a fit's pedigree_loglikelihood) under
// the reference fit and the fit reported. The order is that of the pedigree averages of variable
// `deviance_number` when it is above 0, else the pedigree order. The log-likelihoods of each proband
// pedigree are taken from those of its linked pedigree.
void print_deviances(rng_draws::WichmannHill& stream, int32_t samples, std::span<const double> reference,
                     std::span<const double> current);

// Keeps the best of a series of fits: aic = 2 free_parameters - 2 ln L (free_parameters: the
// candidate's parameters less its constraints), with ln L from the candidate's log10 likelihood.
// Only a strictly smaller aic replaces best_aic and the best numbers, and then, when `deviances` is
// set, pedigree_loglikelihood(1..pedigrees) receives the current per-pedigree log-likelihoods.
void update_qtl_aic(FArray<double, 1>& pedigree_loglikelihood, int32_t& best_a, int32_t& best_b, int32_t candidate_a,
                    int32_t candidate_b, double log10_likelihood, int32_t free_parameters, double& best_aic);

}  // namespace parlix::analysis_support
