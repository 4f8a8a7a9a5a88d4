// Writer of a new binary SNP data file (unit 73) and, for data that mix phased and unphased
// genotypes, of its SNP phase file (unit 72), from the packed arrays in memory. The SNPs written
// are those that write_binary_snps_to_snp_def lists (the included range without the excluded
// SNPs), in the same order, so that the new SNP definition file and the new data read back
// together through the SNP readers.
#pragma once

#include <cstdint>

#include "host/core/farray.h"
#include "host/input_data/snp_slot_gather.h"

namespace parlix::input_data {

// The slots written of every column and their order: null, every slot where it lies.
struct SnpSlotOrder {
  const SnpSlotGather* genotypes = nullptr;
  const SnpSlotGather* phases = nullptr;  // for mixed data
};

// The header and the blocks of `total_typed_at_snps` slots follow all_unphased (PLINK's
// unphased header, the pairs turned back into file pairs), all_phased (the phased header) or,
// when neither is set, the mixed header with one phase block per SNP on unit 72. Both units must
// be open for stream writing. error = 0 on success, 1 when a unit is not open or a write failed.
// With an `order`, the columns of the arrays are gathered through it as they are written, and
// total_typed_at_snps is the number of slots it chooses.
void write_binary_snp_arrays_to_data_file(int32_t total_typed_at_snps, const FArray<uint8_t, 2>& snp_bit,
                                          const FArray<uint8_t, 2>& snp_bit_phase, int32_t& error,
                                          const SnpSlotOrder& order = {});

}  // namespace parlix::input_data
