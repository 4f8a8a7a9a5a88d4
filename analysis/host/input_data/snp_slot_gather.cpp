/*
 * Copies chosen fixed-width slots of packed byte columns into new, densely packed columns. The
 * constructor works out once, for each destination byte, whether its source slots are consecutive;
 * column() then follows that plan for each column, moving a run with one shift and picking
 * scattered slots one by one.
 */
#include "host/input_data/snp_slot_gather.h"

#include <algorithm>
#include <utility>

namespace parlix::input_data {

SnpSlotGather::SnpSlotGather(std::vector<int64_t> slots, int bits)
    : slots_(std::move(slots)), bits_(bits), per_byte_(8 / bits) {
  for (std::size_t d = 0; d < slots_.size(); d += static_cast<std::size_t>(per_byte_)) {
    const std::size_t n = std::min(slots_.size() - d, static_cast<std::size_t>(per_byte_));
    bool run = true;
    for (std::size_t t = 1; t < n; ++t) run = run && slots_[d + t] == slots_[d] + static_cast<int64_t>(t);
    first_.push_back(slots_[d] - 1);
    count_.push_back(static_cast<uint8_t>(n));
    contiguous_.push_back(run ? 1 : 0);
  }
}

void SnpSlotGather::column(const uint8_t* from, int64_t from_bytes, uint8_t* to) const {
  const unsigned unit = (1u << bits_) - 1u;
  for (std::size_t d = 0; d < first_.size(); ++d) {
    const int n = count_[d];
    if (contiguous_[d] != 0) {
      const int64_t bit = first_[d] * bits_;
      const int64_t b = bit >> 3;
      // The second byte is read only if the column has one, since a run may end in the last byte.
      // Slots 3 to 6 of 2 bits start at bit 4, so the window is shifted by 4 and masked with 255.
      const unsigned window = from[b] | (b + 1 < from_bytes ? static_cast<unsigned>(from[b + 1]) << 8 : 0u);
      to[d] = static_cast<uint8_t>((window >> (bit & 7)) & ((1u << (n * bits_)) - 1u));
      continue;
    }
    unsigned v = 0;
    for (int t = 0; t < n; ++t) {
      const int64_t bit = (slots_[d * static_cast<std::size_t>(per_byte_) + static_cast<std::size_t>(t)] - 1) * bits_;
      v |= ((from[bit >> 3] >> (bit & 7)) & unit) << (t * bits_);
    }
    to[d] = static_cast<uint8_t>(v);
  }
}

void gather_snp_slots(const FArray<uint8_t, 2>& from, const std::vector<int64_t>& slots, int bits,
                      FArray<uint8_t, 2>& to) {
  if (slots.empty()) return;
  const SnpSlotGather gather(slots, bits);
  for (int64_t k = from.lbound(2); k <= from.ubound(2); ++k) gather.column(from.ptr(1, k), from.size(1), to.ptr(1, k));
}

}  // namespace parlix::input_data
