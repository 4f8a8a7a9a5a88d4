// Copies of chosen slots of the packed SNP columns (host/core/snp_packing.h), in a chosen order:
// the slot compaction keeps the slots of the persons still typed, the writer of new SNP files
// puts the slots of the written persons in their new order.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/farray.h"

namespace parlix::input_data {

// The chosen slots `slots` (1-based slots of a source column, in the order given) of packed
// units of `bits` bits (2 for genotype pairs, 1 for phase bits), worked out once for any number
// of columns.
class SnpSlotGather {
 public:
  SnpSlotGather(std::vector<int64_t> slots, int bits);

  // Bytes of one gathered column: ceil(bits * slots / 8).
  [[nodiscard]] int64_t column_bytes() const { return static_cast<int64_t>(first_.size()); }

  // Fills `to` (column_bytes() bytes) with the chosen slots of the source column `from`
  // (`from_bytes` long), padding bits 0.
  void column(const uint8_t* from, int64_t from_bytes, uint8_t* to) const;

 private:
  // Where the slots of one destination byte come from: `per_byte_` slots (4 genotype pairs or
  // 8 phase bits) that mostly form one run of consecutive source slots, which then move together
  // through a 16-bit window.
  std::vector<int64_t> slots_;
  int bits_;
  int per_byte_;
  std::vector<int64_t> first_;       // 0-based source slot of the byte's first slot
  std::vector<uint8_t> count_;       // slots in the byte
  std::vector<uint8_t> contiguous_;  // 1: they are consecutive in the source
};

// For every column k of `from` (bounds (1..bytes, first..last)), fills column k of `to` (already
// allocated with bounds (1..ceil(bits * slots.size() / 8), first..last)) with the slots
// `slots` (1-based slots of `from`, in the order given), padding bits 0. `bits` is 2 for
// genotype pairs and 1 for phase bits.
void gather_snp_slots(const FArray<uint8_t, 2>& from, const std::vector<int64_t>& slots, int bits,
                      FArray<uint8_t, 2>& to);

}  // namespace parlix::input_data
