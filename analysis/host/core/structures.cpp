/*
 * Resets the shared data; the two locus hooks never touch it.
 */
#include "structures.h"

namespace parlix {

// Also discards run_status, so read that first.
void reset_shared_data() { sd = SharedData{}; }

namespace locus_and_pedigree_structures {

void fetch_lumped_allele_frequencies() {}

void mixed_model_loci(int32_t& flag) { flag = 0; }

}  // namespace locus_and_pedigree_structures

}  // namespace parlix
