#include "host/input_data/snp_slot_gather.h"

#include <algorithm>

namespace parlix::input_data {
namespace {

// Where the slots of one destination byte come from: `per_byte` slots (4 genotype pairs or
// 8 phase bits) that mostly form one run of consecutive source slots, which then move together
// through a 16-bit window. Built once for all columns.
struct ByteSources {
  int per_byte;
  std::vector<int64_t> first;       // 0-based source slot of the byte's first slot
  std::vector<uint8_t> count;       // slots in the byte
  std::vector<uint8_t> contiguous;  // 1: they are consecutive in the source
};

ByteSources byte_sources(const std::vector<int64_t>& slots, int per_byte) {
  ByteSources b{per_byte, {}, {}, {}};
  for (std::size_t d = 0; d < slots.size(); d += static_cast<std::size_t>(per_byte)) {
    const std::size_t n = std::min(slots.size() - d, static_cast<std::size_t>(per_byte));
    bool run = true;
    for (std::size_t t = 1; t < n; ++t) run = run && slots[d + t] == slots[d] + static_cast<int64_t>(t);
    b.first.push_back(slots[d] - 1);
    b.count.push_back(static_cast<uint8_t>(n));
    b.contiguous.push_back(run ? 1 : 0);
  }
  return b;
}

// One column of the chosen slots, with the bits after the last slot 0; `from_bytes` is the length
// of a source column.
void move_slots(const uint8_t* from, int64_t from_bytes, uint8_t* to, const ByteSources& sources,
                const std::vector<int64_t>& slots, int bits) {
  const unsigned unit = (1u << bits) - 1u;
  for (std::size_t d = 0; d < sources.first.size(); ++d) {
    const int n = sources.count[d];
    if (sources.contiguous[d] != 0) {
      const int64_t bit = sources.first[d] * bits;
      const int64_t b = bit >> 3;
      const unsigned window = from[b] | (b + 1 < from_bytes ? static_cast<unsigned>(from[b + 1]) << 8 : 0u);
      to[d] = static_cast<uint8_t>((window >> (bit & 7)) & ((1u << (n * bits)) - 1u));
      continue;
    }
    unsigned v = 0;
    for (int t = 0; t < n; ++t) {
      const int64_t bit =
          (slots[d * static_cast<std::size_t>(sources.per_byte) + static_cast<std::size_t>(t)] - 1) * bits;
      v |= ((from[bit >> 3] >> (bit & 7)) & unit) << (t * bits);
    }
    to[d] = static_cast<uint8_t>(v);
  }
}

}  // namespace

void gather_snp_slots(const FArray<uint8_t, 2>& from, const std::vector<int64_t>& slots, int bits,
                      FArray<uint8_t, 2>& to) {
  if (slots.empty()) return;
  const ByteSources sources = byte_sources(slots, 8 / bits);
  for (int64_t k = from.lbound(2); k <= from.ubound(2); ++k)
    move_slots(from.ptr(1, k), from.size(1), to.ptr(1, k), sources, slots, bits);
}

}  // namespace parlix::input_data
