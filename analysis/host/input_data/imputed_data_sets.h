// The new definition and pedigree files that go with the new SNP files of the imputation option.
#pragma once

#include <cstdint>

namespace parlix::input_data {

// Writes the new definition file (unit 61: the loci, factors and variables of the current
// definition) and the new pedigree file (unit 63: every person in person order, which is the
// slot order of the typed persons). When some person is not typed at SNPs (after the success
// filters), each person's line marks it: the phenotype of SNPS_TYPED_FACTOR holds the typed text
// (see snps_typed_text) or a blank, or, without such a factor, an added column does, declared in
// the definition file as the factor SNPS_TYPED. Read back with that factor and designator, the
// persons take the slots of the new SNP data file. error = 1 when a record cannot be written.
// The caller closes both units.
void write_imputed_data_sets(int32_t& error);

}  // namespace parlix::input_data
