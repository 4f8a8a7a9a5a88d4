// The p-values of the NPL option: the observed weighted totals of the statistics over the
// pedigrees and, trial by trial, totals drawn under no linkage.
#pragma once

#include "host/core/farray.h"
#include "model/descent_graph_method.h"
#include "options/npl/npl_pedigrees.h"
#include "options/npl/npl_plan.h"
#include "probability/rng_draws.h"

namespace parlix::npl_option {

struct SharingTest {
  FArray<double, 2> test;    // (statistic, point): the observed total over the used pedigrees
  FArray<double, 2> pvalue;  // (statistic, point): the share of the trials reaching it
};

// The first value of the null distribution whose cumulative probability is at least u (bisection
// over its n > 0 values).
double draw_from_density(const descent_graph_method::stat_density_type& density, double u);

// Totals of weight x statistic over the used pedigrees (in pedigree order), then plan.samples
// trials (samples >= 1). A trial draws, per used pedigree in order, one replicate (replicate pool:
// r = int(replicates u) + 1) or, per statistic, one value of the pedigree's null distribution in
// sharing.arrays.stat_density that counts at every point (full enumeration). A trial reaches the observed total
// when it is at least the total less 1e-10. Under verbose a progress line every 10,000 trials.
// The uniforms are drawn in that order, a batch of trials at a time, and the batch's trials are
// counted on the pool's threads.
SharingTest sharing_p_values(const SharingPlan& plan, const PedigreeSharing& sharing, rng_draws::WichmannHill& stream);

}  // namespace parlix::npl_option
