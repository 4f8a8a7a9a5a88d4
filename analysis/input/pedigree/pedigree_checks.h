// The pedigree stage of the pedigree reader's second pass, run after the last person line of a
// pedigree: its summary name and sex counts, the resolution of parent names to person indices
// (the female parent always in the mother slot), the checks of its MZ twin sets with their
// phenotype harmonisation, and, while the run has recorded no error, the re-pointing of parent
// links to the primary members of twin sets. Messages go to the output file only; every error
// sets `error` = 1 and the reading goes on.
#pragma once

#include <cstdint>

#include "input/pedigree/pedigree_reader.h"

namespace parlix::data_readers {

// Completes pedigree cfg.pedigree, whose persons are pedigree_start..pedigree_finish and whose
// name is in reading.line. Returns the number of secondary co-twins (members of twin sets other
// than their primaries).
int32_t check_pedigree(PedigreeReading& reading, int32_t& error);

}  // namespace parlix::data_readers
