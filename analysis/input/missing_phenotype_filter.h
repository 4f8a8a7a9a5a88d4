// Removal from the SNP analyses of the persons who have no value at any analysed trait.
#pragma once

#include <cstdint>

namespace parlix::data_readers {

// Every person typed at the SNPs (typed_at_snps = 1) whose variable values at all traits
// sd.quantitative_trait(1..quantitative_traits) are missing gets typed_at_snps = 0 and is listed
// in the output file (pedigree and person name) under a heading written at the first exclusion
// of this call; count grows by one per excluded person. Persons already untyped are skipped.
// Without traits every typed person is excluded, so the host calls this only when the option
// analyses traits.
void filter_on_missing_phenotypes(int32_t& count);

}  // namespace parlix::data_readers
