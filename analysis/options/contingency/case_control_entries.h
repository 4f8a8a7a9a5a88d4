// The entries of the case-control option: one per copy of every analysed person, or one per
// haplotype of each copy in haplotype mode, with the person's codes at every model locus. The
// entries of the first label come first, each label's in pedigree order and, within a pedigree,
// in person order.
#pragma once

#include <cstdint>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "support/marker_data_modes.h"

namespace parlix::contingency_option {

struct EntryTable {
  FArray<int32_t, 2> data_vector;  // (model locus, entry): the entry's code, 0 = missing
  FArray<int32_t, 1> map_to_person;  // the person of the entry (of the first haplotype in haplotype mode)
  FArray<int32_t, 1> group;          // -g for the first label, +g for the second
  int32_t entries = 0;               // T
  int32_t first_label_entries = 0;   // L: entries 1..L carry the first label
};

// The number of entries the table may need: every primary member of every pedigree once per copy,
// twice in haplotype mode.
int32_t entry_capacity(analysis_support::DataMode mode);

// Whether the person's affection text is the label (a non-blank text equal to the label followed
// by two blanks).
bool carries_label(int32_t person, const FixedText<8>& label);

// Allocates the table with `capacity` entries and fills it, the first label first, from the persons
// who carry a label (and, with a group factor, have a group). Codes at model locus j, locus h:
// - haplotype mode: the first allele for the first haplotype and |second allele| for the second
//   (0 for a hemizygous person), both 0 when the first allele is below 1;
// - genotype mode: (larger - 1) * alleles + smaller, 0 when an allele is below 1 or the person is
//   hemizygous;
// - phenotype mode: the phenotype code (analysis_support::phenotype_mode_code).
void collect_entries(analysis_support::DataMode mode, const FArray<int32_t, 1>& blank_position, int32_t capacity,
                     EntryTable& table);

}  // namespace parlix::contingency_option
