// The summary-file reports of the imputation option's haplotype mode around the zoom SNP.
#pragma once

#include <cstdint>

#include "options/fill_in/fill_in_window.h"

namespace parlix::fill_in_option {

// The SNPs of the window centred on the zoom SNP (SNP numbers first..last, its name marked) and
// the estimated haplotype frequencies, the largest first, with the alleles of each haplotype at
// window positions 1..last - first + 1.
void write_window_report(const HaplotypeWindow& window, int32_t first, int32_t last);

// After the last step: per person typed at SNPs, in slot order, the maternal and the paternal
// alleles of the phased codes of SNPs first..last.
void write_haplotype_listing(int32_t first, int32_t last);

}  // namespace parlix::fill_in_option
