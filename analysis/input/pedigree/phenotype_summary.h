// The summary of one phenotype column: its distinct texts, their copy-weighted tallies, each
// person's code and the modal text. Computes only; printing the tallies is the caller's.
#pragma once

#include <cstdint>

namespace parlix::data_readers {

// Rebuilds sd.phenotype_summary(column) from the persons' phenotype(column) texts (persons
// 1..people): the distinct texts in ascending order, the blank text included; each tally counts a
// person sd.pedigree_copies(pedigree) times; every person's phenotype_code(column) becomes the
// position of its text; the modal value is the non-blank text with the largest positive tally,
// the first in sorted order on ties, blank when there is none. sd.phenotype_summary and each
// person's phenotype and phenotype_code vectors must exist.
void summarise_phenotype_column(int32_t column);

}  // namespace parlix::data_readers
