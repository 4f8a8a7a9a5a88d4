// The NPL allele-sharing option (option 8): non-parametric linkage by allele sharing. At every
// analysis point of the map it adds each pedigree's allele-sharing statistics, weighted, over the
// pedigrees and finds the p-value of the total under no linkage, from gene-dropping replicates of
// every pedigree or from each pedigree's exact null distribution. docs/npl-allele-sharing.md
// describes the analysis and its report. The option's state (the descent-graph arrays it hands to
// descent_graph_method, the statistics of every pedigree and replicate, the weights) is one
// PedigreeSharing (npl_pedigrees.h) that the entry owns for the run; nothing of it is in cfg.
#pragma once

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::npl_option {

// Model 1 reports four statistics of affection status, model 2 the Q-NPL statistic of the first
// quantitative trait. Writes its set-up messages to the output and summary files, the optional
// Kong and Cox lines and the p-value table to the summary file, and sets finished_program. A
// set-up error writes its message and returns without a table; an out-of-memory error likewise.
void assess_marker_sharing(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::npl_option
