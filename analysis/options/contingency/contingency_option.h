// The case-control option (option 7): do the marker data at the model loci differ between the two
// labels of the affected locus or factor? Windows of NUMBER_OF_MARKERS_INCLUDED consecutive model
// loci are compared by a Fisher statistic and Zmax, with p-values from permutations of the labels,
// within the permutation groups of the group factor when one is defined.
#pragma once

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::contingency_option {

// Runs the checks, codes every analysed person (or haplotype) and tests every window, writing one
// block per window to the summary file; sets sd.run_status.finished_program after the last window. A window
// width below 1 or above model_loci becomes 1 in cfg itself. On an error it writes the message and
// returns, leaving stop_program and finished_program as they were.
void cases_and_controls(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::contingency_option
