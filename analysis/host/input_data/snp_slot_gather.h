// Copies of chosen slots of the packed SNP columns (host/core/snp_packing.h), in a chosen order:
// the slot compaction keeps the slots of the persons still typed, the writer of new SNP files
// puts the slots of the written persons in their new order.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/farray.h"

namespace parlix::input_data {

// For every column k of `from` (bounds (1..bytes, first..last)), fills column k of `to` (already
// allocated with bounds (1..ceil(bits * slots.size() / 8), first..last)) with the slots
// `slots` (1-based slots of `from`, in the order given), padding bits 0. `bits` is 2 for
// genotype pairs and 1 for phase bits.
void gather_snp_slots(const FArray<uint8_t, 2>& from, const std::vector<int64_t>& slots, int bits,
                      FArray<uint8_t, 2>& to);

}  // namespace parlix::input_data
