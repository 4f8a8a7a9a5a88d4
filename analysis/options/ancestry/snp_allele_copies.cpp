/*
 * Unpacks one SNP's packed codes, four slots to a byte, into allele-2 counts: when one phase
 * setting holds for all data, whole bytes go through a table, otherwise each slot's phase bit
 * decides how its code is read.
 */
#include "options/ancestry/snp_allele_copies.h"

#include <algorithm>
#include <array>

#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"

namespace parlix::ancestry_option {
namespace {

// A phased code (2 x first allele + second) as copies of allele 2.
constexpr std::array<uint8_t, 4> phased_copies{0, 1, 1, 2};

// The copies of the four slots of a byte of phased codes.
constexpr std::array<std::array<uint8_t, 4>, 256> make_phased_byte_copies() {
  std::array<std::array<uint8_t, 4>, 256> out{};
  for (std::size_t b = 0; b < 256; ++b)
    for (std::size_t k = 0; k < 4; ++k) out[b][k] = phased_copies[snp_byte_codes[b][k]];
  return out;
}
constexpr auto phased_byte_copies = make_phased_byte_copies();

}  // namespace

void snp_allele_copies(int32_t snp, std::span<uint8_t> copies) {
  const auto slots = static_cast<int64_t>(copies.size());
  const uint8_t* column = sd.snp_bit.ptr(1, snp);
  if (cfg.all_phased == 1 || cfg.all_unphased == 1) {
    // Unphased codes already are the copies, with 3 for missing, so the plain byte table serves;
    // all_phased wins if both flags are set.
    const auto& table = cfg.all_phased == 1 ? phased_byte_copies : snp_byte_codes;
    for (int64_t s = 0; s < slots; s += 4) {
      const auto& four = table[column[s >> 2]];
      // The last byte may be partly used: with 10 slots, the step s = 8 copies 2 entries and stays
      // inside the span.
      std::copy_n(four.begin(), std::min<int64_t>(4, slots - s), copies.begin() + s);
    }
    return;
  }
  const uint8_t* phases = sd.snp_bit_phase.ptr(1, snp);
  for (int64_t s = 0; s < slots; s += 4) {
    const auto& codes = snp_byte_codes[column[s >> 2]];
    const int64_t end = std::min<int64_t>(4, slots - s);
    for (int64_t k = 0; k < end; ++k) {
      const uint8_t code = codes[static_cast<std::size_t>(k)];
      // Code 3 is 2 copies when phased but stays 3, missing, when not; code 2 likewise gives 1 or
      // 2. Slots count from 1 here, hence the + 1.
      copies[static_cast<std::size_t>(s + k)] = snp_phase_bit(phases, s + k + 1) ? phased_copies[code] : code;
    }
  }
}

}  // namespace parlix::ancestry_option
