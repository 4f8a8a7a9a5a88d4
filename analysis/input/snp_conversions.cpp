#include "input/snp_conversions.h"

#include <algorithm>

#include "host/core/alloc.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"

namespace parlix::data_readers {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

constexpr unsigned kLowBits = 0x55u;  // one bit per slot: the low bit of its pair

// The slot mask of four phase bits (slot t at bit t).
constexpr unsigned spread_nibble(unsigned nibble) {
  return (nibble & 1u) | (nibble & 2u) << 1 | (nibble & 4u) << 2 | (nibble & 8u) << 3;
}

// Slots of byte j of a column that hold a person, for n slots in `bytes` bytes.
unsigned valid_slots(int64_t j, int64_t bytes, int64_t n) {
  return j + 1 < bytes ? kLowBits : kLowBits >> (2 * (4 - (n - 4 * (bytes - 1))));
}

// 4 x 4 transpose of 2-bit elements: byte k of w holds row k, element t at bits 2t, 2t + 1.
constexpr uint32_t transpose_pairs(uint32_t w) {
  uint32_t x = ((w >> 12) ^ w) & 0x0000F0F0u;
  w ^= x ^ (x << 12);
  x = ((w >> 6) ^ w) & 0x00CC00CCu;
  w ^= x ^ (x << 6);
  return w;
}

// 8 x 8 transpose of bits: byte k of w holds row k, element t at bit t.
constexpr uint64_t transpose_bits(uint64_t w) {
  uint64_t x = ((w >> 7) ^ w) & 0x00AA00AA00AA00AAull;
  w ^= x ^ (x << 7);
  x = ((w >> 14) ^ w) & 0x0000CCCC0000CCCCull;
  w ^= x ^ (x << 14);
  x = ((w >> 28) ^ w) & 0x00000000F0F0F0F0ull;
  w ^= x ^ (x << 28);
  return w;
}

// Source columns of SNPs 1..binary_snps as the person-major copy sees them: the columns read, a
// constant byte for the SNPs outside the range read, 0 after the last SNP.
struct SnpColumns {
  const uint8_t* data;
  int64_t bytes;  // per column
  int64_t first;
  int64_t last;
  uint8_t outside;  // byte of a SNP outside the range read
  uint8_t byte(int64_t j, int64_t k) const {
    if (k > cfg.binary_snps) return 0;
    if (k < first || k > last) return outside;
    return data[(k - first) * bytes + j];
  }
};

// Cache-sized tiles: kTile source bytes of each of kTile destination bytes' SNPs.
constexpr int64_t kTile = 64;

// Person-major copy of the genotype codes: four slots x four SNPs per step.
void transpose_genotypes(const SnpColumns& src, int64_t slots, uint8_t* dst, int64_t dst_bytes) {
  for (int64_t j0 = 0; j0 < src.bytes; j0 += kTile)
    for (int64_t q0 = 0; q0 < dst_bytes; q0 += kTile)
      for (int64_t j = j0; j < std::min(j0 + kTile, src.bytes); ++j) {
        const int64_t persons = std::min<int64_t>(4, slots - 4 * j);
        for (int64_t q = q0; q < std::min(q0 + kTile, dst_bytes); ++q) {
          uint32_t w = 0;
          for (int k = 0; k < 4; ++k) w |= static_cast<uint32_t>(src.byte(j, 4 * q + k + 1)) << (8 * k);
          w = transpose_pairs(w);
          for (int64_t t = 0; t < persons; ++t) dst[(4 * j + t) * dst_bytes + q] = static_cast<uint8_t>(w >> (8 * t));
        }
      }
}

// Person-major copy of the phase bits: eight slots x eight SNPs per step.
void transpose_phases(const SnpColumns& src, int64_t slots, uint8_t* dst, int64_t dst_bytes) {
  for (int64_t j0 = 0; j0 < src.bytes; j0 += kTile)
    for (int64_t q0 = 0; q0 < dst_bytes; q0 += kTile)
      for (int64_t j = j0; j < std::min(j0 + kTile, src.bytes); ++j) {
        const int64_t persons = std::min<int64_t>(8, slots - 8 * j);
        for (int64_t q = q0; q < std::min(q0 + kTile, dst_bytes); ++q) {
          uint64_t w = 0;
          for (int k = 0; k < 8; ++k) w |= static_cast<uint64_t>(src.byte(j, 8 * q + k + 1)) << (8 * k);
          w = transpose_bits(w);
          for (int64_t t = 0; t < persons; ++t) dst[(8 * j + t) * dst_bytes + q] = static_cast<uint8_t>(w >> (8 * t));
        }
      }
}

}  // namespace

void convert_to_unphased_snps(int32_t& error) {
  error = 0;
  const bool all_phased = cfg.all_phased != 0;
  const bool mixed = !all_phased && cfg.all_unphased != 1;
  if ((all_phased || mixed) && sd.snp_bit.allocated()) {
    const int64_t n = cfg.total_typed_at_snps;
    const int64_t bytes = snp_column_bytes(n);
    for (int64_t k = sd.snp_bit.lbound(2); k <= sd.snp_bit.ubound(2) && bytes > 0; ++k) {
      uint8_t* column = sd.snp_bit.ptr(1, k);
      const uint8_t* phases = mixed ? sd.snp_bit_phase.ptr(1, k) : nullptr;
      for (int64_t j = 0; j < bytes; ++j) {
        unsigned selected = valid_slots(j, bytes, n);
        if (mixed) selected &= spread_nibble((phases[j >> 1] >> (4 * (j & 1))) & 0xFu);
        const unsigned b = column[j];
        const unsigned lo = b & kLowBits;
        const unsigned hi = (b >> 1) & kLowBits;
        // 2|2 (1, 1) becomes (1, 0) and 2|1 (1, 0) becomes (0, 1): L takes H, H takes not H.
        const unsigned change = selected & lo;
        const unsigned new_lo = hi & change;
        const unsigned new_hi = ~hi & change;
        column[j] = static_cast<uint8_t>((b & ~(change | change << 1)) | new_lo | new_hi << 1);
      }
    }
  }
  cfg.all_unphased = 1;
  cfg.all_phased = 0;
}

void create_snp_minor_array(int32_t& error) {
  error = 0;
  const int64_t n = cfg.total_typed_at_snps;
  const int64_t minor_bytes = snp_column_bytes(cfg.binary_snps);
  const int64_t minor_phase_bytes = snp_phase_column_bytes(cfg.binary_snps);
  const bool mixed = cfg.all_phased != 1 && cfg.all_unphased != 1;

  sd.snp_bit_minor.deallocate();
  if (!allocate_or_report(sd.snp_bit_minor, "BINARY SNP MINOR DATA", true, Bounds(1, minor_bytes), Bounds(1, n))) {
    error = 1;
    return;
  }
  if (mixed) {
    sd.snp_bit_minor_phase.deallocate();
    if (!allocate_or_report(sd.snp_bit_minor_phase, "BINARY SNP MINOR PHASE", true, Bounds(1, minor_phase_bytes),
                            Bounds(1, n))) {
      error = 1;
      return;
    }
  }
  if (n == 0) return;
  const SnpColumns genotypes{sd.snp_bit.data(), sd.snp_bit.size(1), sd.snp_bit.lbound(2), sd.snp_bit.ubound(2), 0xFF};
  transpose_genotypes(genotypes, n, sd.snp_bit_minor.data(), minor_bytes);
  if (mixed) {
    const SnpColumns phases{sd.snp_bit_phase.data(), sd.snp_bit_phase.size(1), sd.snp_bit_phase.lbound(2),
                            sd.snp_bit_phase.ubound(2), 0x00};
    transpose_phases(phases, n, sd.snp_bit_minor_phase.data(), minor_phase_bytes);
  }
}

}  // namespace parlix::data_readers
