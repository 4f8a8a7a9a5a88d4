#include "host/input_data/snp_data_writer.h"

#include <array>
#include <vector>

#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/core/units.h"

namespace parlix::input_data {
namespace {

constexpr std::array<uint8_t, 3> unphased_header{0x6C, 0x1B, 0x01};
constexpr std::array<uint8_t, 3> phased_header{0x49, 0x50, 0x03};
constexpr std::array<uint8_t, 3> mixed_header{0x49, 0x50, 0x05};

// The pairs of the slots of genotype byte j whose phase bit is clear.
unsigned unphased_pairs(const uint8_t* phases, int64_t j) {
  const unsigned nibble = (phases[j >> 1] >> (4 * (j & 1))) & 0xFu;
  unsigned pairs = 0;
  for (unsigned t = 0; t < 4; ++t)
    if ((nibble >> t & 1u) == 0) pairs |= 3u << (2 * t);
  return pairs;
}

}  // namespace

void write_binary_snp_arrays_to_data_file(int32_t total_typed_at_snps, const FArray<uint8_t, 2>& snp_bit,
                                          const FArray<uint8_t, 2>& snp_bit_phase, int32_t& error) {
  error = 1;
  const bool unphased = cfg.all_unphased != 0;
  const bool mixed = !unphased && cfg.all_phased == 0;
  if (!io::is_open(new_snp_data_unit) || (mixed && (!io::is_open(new_snp_phase_unit) || !snp_bit_phase.allocated())))
    return;
  const auto& header = unphased ? unphased_header : mixed ? mixed_header : phased_header;
  if (io::write_bytes(new_snp_data_unit, header.data(), header.size()) != 0) return;
  const int64_t bytes = snp_column_bytes(total_typed_at_snps);
  const int64_t phase_bytes = snp_phase_column_bytes(total_typed_at_snps);
  std::vector<uint8_t> block(static_cast<std::size_t>(bytes));
  for (int32_t k = cfg.first_included_snp; k <= cfg.last_included_snp; ++k) {
    if (sd.snp_locus(k).excluded != 0) continue;
    const uint8_t* column = snp_bit.ptr(1, k);
    const uint8_t* phases = mixed ? snp_bit_phase.ptr(1, k) : nullptr;
    for (int64_t j = 0; j < bytes; ++j) {
      const unsigned pairs = unphased ? 0xFFu : mixed ? unphased_pairs(phases, j) : 0u;
      block[static_cast<std::size_t>(j)] =
          static_cast<uint8_t>((unphased_pair_exchange[column[j]] & pairs) | (column[j] & ~pairs));
    }
    if (io::write_bytes(new_snp_data_unit, block.data(), block.size()) != 0) return;
    if (mixed && io::write_bytes(new_snp_phase_unit, phases, static_cast<std::size_t>(phase_bytes)) != 0) return;
  }
  error = 0;
}

}  // namespace parlix::input_data
