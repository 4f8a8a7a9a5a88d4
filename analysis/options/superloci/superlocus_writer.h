// The superlocus records of the new definition file, and the summary list of the superloci.
#pragma once

#include <cstdint>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"

namespace parlix::marker_merge_option {

// The phenotype texts of the persons collected per superlocus: column q holds the non-missing texts
// of superlocus q in the order met (repeats kept), count(q) of them. There is one column and one
// count per superlocus of sd.superlocus that the option writes.
struct CollectedTexts {
  FArray<FixedText<10>, 2> text;  // (1..people, 1..superloci)
  FArray<int32_t, 1> count;       // 1..superloci
};

// Names every unnamed superlocus "SL" + the number of its first component locus (three digits, six
// above 999), lists each superlocus with its component loci in the summary file, and writes one
// locus definition per superlocus to unit 61: the locus line, one line per allele (with the
// products of the component frequencies when cfg.equilibrium_frequencies is set), and per distinct
// collected text (ascending) its phenotype line and the ordered genotypes it stands for.
// Comma-separated formats and 16-character names when cfg.list_directed_read(1) is set. Sorts and
// purges the collected texts in place.
void write_superloci_to_new_def_file(CollectedTexts& collected);

}  // namespace parlix::marker_merge_option
