// Conversions of the packed SNP arrays for the analyses: all genotypes to unphased codes, and the
// person-major copies.
#pragma once

#include <cstdint>

namespace parlix::data_readers {

// Rewrites sd.snp_bit in place so that every genotype is unphased: a phased 2|2 becomes code 2,
// 2|1 becomes code 1 (1|1 and 1|2 already read as codes 0 and 1). In mixed data only the slots
// whose phase bit is 1 change. Afterwards all_unphased = 1 and all_phased = 0, so a second call
// changes nothing; sd.snp_bit_phase is left as it is. `error` is always 0.
void convert_to_unphased_snps(int32_t& error);

// Builds sd.snp_bit_minor (ceil(2 binary_snps/8) bytes per slot, 1..total_typed_at_snps) and, for
// mixed data, sd.snp_bit_minor_phase (ceil(binary_snps/8) bytes per slot): column s holds the
// codes (and phase bits) of slot s at SNPs 1..binary_snps, copied as they are. A SNP outside the
// range read is written as missing (code 3, phase bit 0); the bits after the last SNP are 0.
// `error` = 1, with the out-of-memory message, when an array cannot be allocated.
void create_snp_minor_array(int32_t& error);

}  // namespace parlix::data_readers
