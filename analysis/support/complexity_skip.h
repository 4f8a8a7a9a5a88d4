// Reports of pedigrees left out of a likelihood analysis as too complex.
#pragma once

#include "host/core/structures.h"

namespace parlix::analysis_support {

// Screens every pedigree again with the criterion of `likelihood_algorithm` and lists the
// skipped ones in the output file (and, when given, in skipped_list), reports the limits in
// force and resets `pedigrees_skipped`. Writes nothing when no pedigree was skipped.
void print_skipped_pedigrees(list_type* skipped_list = nullptr);

// Warns in the summary file when every screening of the run found all pedigrees skipped.
void warn_if_no_information();

}  // namespace parlix::analysis_support
