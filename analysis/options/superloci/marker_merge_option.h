// The superlocus option (option 18): short runs of marker loci combined into superloci, each one
// locus of a new data set whose alleles are the combinations of the component alleles and whose
// phenotypes are the combinations of the component genotypes.
#pragma once

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::marker_merge_option {

// Takes the superloci of sd.superlocus (cfg.superloci > 0) or builds them as windows of
// cfg.markers_included consecutive model loci, then writes the new definition file (unit 61: the
// current loci, the superloci, the factors and variables) and the new pedigree file (unit 63: per
// person the locus columns, one column per superlocus, the factor columns), closes both and sets
// sd.run_status.finished_program. After an error (its message written) it returns at once: the files keep
// what was written and stay open, and sd.run_status.stop_program is not touched.
void define_superloci(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::marker_merge_option
