// The pass of the NPL option over the pedigrees: each pedigree's allele-sharing statistics on the
// real data and on its gene-dropping replicates, its weight, and the Kong and Cox rows.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/farray.h"
#include "model/descent_graph_method.h"
#include "options/npl/npl_plan.h"
#include "probability/rng_draws.h"

namespace parlix::npl_option {

// The NPL option's state over the pass and the trials.
struct PedigreeSharing {
  // The descent-graph arrays: the statistic numbers, the statistics of the pedigree in hand, the
  // null distributions of every pedigree and the weight of the pedigree in hand.
  descent_graph_method::SharingState arrays;
  // (statistic, point, slot, pedigree): slot 0 the real data, slots 1..replicates the replicates.
  FArray<double, 4> statistic;
  std::vector<double> weight;    // per pedigree, 0 until used
  std::vector<uint8_t> used;     // per pedigree: its statistics enter the totals
  FArray<double, 1> kong_b;      // Kong and Cox b value per statistic
  int64_t failed_replicates = 0;  // replicates whose genotypes came out impossible
};

// Sizes the arrays for the plan and its statistic numbers; false, after the out-of-memory message,
// when the statistics of every pedigree and replicate do not fit in memory.
[[nodiscard]] bool allocate_pedigree_sharing(const SharingPlan& plan, const std::vector<int32_t>& numbers,
                                             PedigreeSharing& sharing);

// Pedigree by pedigree: a pedigree with more adjusted meioses than the descent graphs take is
// left out (pedigrees_skipped); otherwise its statistics on the real data go to slot 0 with its
// weight, and the null distributions to sharing.arrays.stat_density; a pedigree whose
// likelihood is zero is left out with a warning. Under Kong and Cox the pedigree's rows follow in
// the summary file. Then each replicate replaces the pedigree's genotypes at the model loci by a
// gene drop from `stream` (secondary MZ co-twins included) and stores its statistics; the real
// genotypes are put back afterwards. A replicate whose genotypes come out impossible keeps 0 (the
// null mean) in its slot and is counted. False when the host stopped the run (stop_program).
[[nodiscard]] bool collect_pedigree_sharing(const SharingPlan& plan, rng_draws::WichmannHill& stream,
                                            PedigreeSharing& sharing);

}  // namespace parlix::npl_option
