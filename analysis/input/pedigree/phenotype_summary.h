// The summary of the phenotype columns: their distinct texts, their copy-weighted tallies, each
// person's code and the modal text. Computes only; printing the tallies is the caller's.
#pragma once

#include <cstdint>

namespace parlix::data_readers {

// Rebuilds sd.phenotype_summary(column) from the persons' texts there (persons 1..people): the
// distinct texts in ascending order, the blank text included; each tally counts a person
// sd.pedigree_copies(pedigree) times; the column's text table becomes the same sorted texts, so
// that every person's phenotype_code(column) is the position of its text among them; the modal
// value is the non-blank text with the largest positive tally, the first in sorted order on ties,
// blank when there is none. sd.phenotype_summary and each person's phenotype_code must exist.
void summarise_phenotype_column(int32_t column);

// The same for columns first..last, in one sweep over the persons.
void summarise_phenotype_columns(int32_t first, int32_t last);

}  // namespace parlix::data_readers
