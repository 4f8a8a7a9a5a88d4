// Genotype codes unpacked from the packed SNP arrays into plain integers.
//
// Values: an unphased code as it stands (0 and 2 the homozygotes, 1 the heterozygote, 3 missing);
// a phased genotype 1|1 as 0, 1|2 as -1, 2|1 as -2 and 2|2 as 2, so that the two orders of a
// phased heterozygote stay apart and no phased genotype reads as missing; 3 for a person without
// a SNP slot. A code is phased when cfg.all_phased is 1, unphased when cfg.all_unphased is 1, and
// otherwise as its phase bit says.
#pragma once

#include <cstdint>
#include <span>

namespace parlix::analysis_support {

// g[i - 1] = the value of person i (1..people) at column `snp` of sd.snp_bit.
void fetch_snp_genotypes(int32_t snp, std::span<int32_t> g);

// g[k - 1] = the value of person `person` at SNP k (1..binary_snps), read from the person's
// column of sd.snp_bit_minor (and sd.snp_bit_minor_phase for mixed data).
void fetch_snp_genotypes_by_person(int32_t person, std::span<int32_t> g);

}  // namespace parlix::analysis_support
