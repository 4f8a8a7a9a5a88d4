// Lines of a new penetrance file.
#pragma once

#include <cstdint>

#include "host/core/fixed_text.h"
#include "host/core/structures.h"

namespace parlix::analysis_support {

// Appends to the new penetrance file (unit 64) the penetrance `value` of the ordered genotype
// allele1, allele2 of person `person` at locus `locus`, as the penetrance-file reader takes it:
// pedigree name, person name, locus name, the genotype "allele1<separator>allele2" (names without
// trailing blanks), the value in a 16-character text (data_readers::penetrance_value_text), and
// the person's phenotype text at the locus. Returns 0, or non-zero after the error message when
// the value could not be written (no line is written then).
[[nodiscard]] int32_t print_penetrance(double value, const FixedText<1>& separator, int32_t allele1, int32_t allele2,
                                       int32_t person, const PedigreeName& pedigree_name, int32_t locus);

}  // namespace parlix::analysis_support
