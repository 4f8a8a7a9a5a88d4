// The sample of the equilibrium option: one entry per copy of every person (one person per
// pedigree), or two, the person's haplotypes, in haplotype mode with windows of several loci; each
// entry holds a code per model locus, 0 meaning missing.
#pragma once

#include <cstdint>

#include "host/core/farray.h"
#include "support/marker_data_modes.h"

namespace parlix::hwe_ld_option {

struct EquilibriumEntries {
  FArray<int32_t, 2> data_vector;       // (model locus, entry)
  FArray<int32_t, 1> typed_count;       // one-locus windows: typed entries at each model locus
  FArray<int32_t, 1> homozygote_count;  // one-locus windows: homozygous entries at each model locus
  int32_t entries = 0;
};

// Fills the entries person by person (the first person of each pedigree), copy by copy, model
// locus by model locus. With one-locus windows (width 1) every
// mode codes a typed person who is not hemizygous (a1 <= a2 after exchanging) as
// (a2 - 1) * alleles + a1 and counts it; with several loci the haplotype, genotype and phenotype
// codes of the mode.
void collect_entries(analysis_support::DataMode mode, int32_t width, const FArray<int32_t, 1>& blank_position,
                     EquilibriumEntries& out);

}  // namespace parlix::hwe_ld_option
