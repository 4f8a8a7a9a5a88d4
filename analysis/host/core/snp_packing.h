// Layout of the packed SNP arrays (sd.snp_bit, sd.snp_bit_phase and their person-major copies).
//
// A column holds one SNP (or, in the person-major copies, one person). Slot s (1-based) lies in
// byte (s - 1)/4 of the column at the bit pair p = 2((s - 1) mod 4) and p + 1, bit 0 being the
// least significant; p is the pair's low bit L, p + 1 its high bit H. The genotype code of the
// slot is 2L + H: unphased, the copies of allele 2 (0, 1, 2) and 3 for missing; phased, 2 x first
// allele + second allele with the alleles numbered 0 and 1. A phase bit per slot sits at bit
// (s - 1) mod 8 of byte (s - 1)/8; 1 means that the slot's code is phased.
//
// A person's slot is its rank among the persons whose typed_at_snps flag is 1, in person order.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace parlix {

// Bytes of a genotype column of n slots, and of a phase column of n slots.
constexpr int64_t snp_column_bytes(int64_t n) { return (2 * n + 7) / 8; }
constexpr int64_t snp_phase_column_bytes(int64_t n) { return (n + 7) / 8; }

// The 2-bit field (L in bit 0, H in bit 1) and the code 2L + H are each other's bit swap.
constexpr unsigned swap_pair_bits(unsigned v) { return ((v & 1u) << 1) | (v >> 1); }

// The four slot codes of every byte value, in slot order from the lowest bits.
constexpr std::array<std::array<uint8_t, 4>, 256> make_snp_byte_codes() {
  std::array<std::array<uint8_t, 4>, 256> codes{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned k = 0; k < 4; ++k) codes[b][k] = static_cast<uint8_t>(swap_pair_bits((b >> (2 * k)) & 3u));
  return codes;
}
inline constexpr auto snp_byte_codes = make_snp_byte_codes();

// 64-bit words of a packed column hold 32 slots. A slot's pair read as bits (L, H) gives its
// code 2L + H; the masks below mark the slots of each code 0..3 at the low bit of their pair.
inline constexpr uint64_t snp_word_low_bits = 0x5555555555555555ULL;
struct SnpCodeMasks {
  uint64_t code[4];
};
constexpr SnpCodeMasks snp_code_masks(uint64_t word) {
  const uint64_t l = word & snp_word_low_bits;
  const uint64_t h = (word >> 1) & snp_word_low_bits;
  return {{~(l | h) & snp_word_low_bits, h & ~l, l & ~h, l & h}};
}

// Marks a function whose loops count bits of packed columns: with GCC on x86-64 it is built twice,
// with and without the processor's population count instruction, and the program runs the first
// on processors that have it (the build itself stays portable); elsewhere it is built once.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PARLIX_HARDWARE_POPCOUNT __attribute__((target_clones("popcnt", "default")))
#else
#define PARLIX_HARDWARE_POPCOUNT
#endif
// Unphased genotypes are held in the files as PLINK pairs (low bit, high bit): (0,0) and (1,1)
// the two homozygotes, (0,1) the heterozygote, (1,0) missing. As memory codes 2L + H the
// homozygote of allele 2 is 2 and missing is 3, which exchanges the pair values L + 2H = 1 and 3.
// The exchange is its own inverse: one table turns a file byte into a memory byte and back.
constexpr std::array<uint8_t, 256> make_unphased_pair_exchange() {
  constexpr unsigned exchanged[4] = {0, 3, 2, 1};
  std::array<uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned out = 0;
    for (unsigned k = 0; k < 4; ++k) out |= exchanged[(b >> (2 * k)) & 3u] << (2 * k);
    t[b] = static_cast<uint8_t>(out);
  }
  return t;
}
inline constexpr auto unphased_pair_exchange = make_unphased_pair_exchange();

inline int snp_genotype_code(const uint8_t* column, int64_t slot) {
  const int64_t s = slot - 1;
  return static_cast<int>(swap_pair_bits((column[s >> 2] >> (2 * (s & 3))) & 3u));
}

// Writes the code into the slot's pair and leaves the other slots of the byte as they are.
inline void set_snp_genotype_code(uint8_t* column, int64_t slot, int code) {
  const int64_t s = slot - 1;
  const int shift = static_cast<int>(2 * (s & 3));
  uint8_t& b = column[s >> 2];
  b = static_cast<uint8_t>((b & ~(3u << shift)) | (swap_pair_bits(static_cast<unsigned>(code) & 3u) << shift));
}

// The bits after the last of n slots in the last byte of each block of a file are padding. A
// writer leaves the same bits there in every block: 0, or the missing code of every slot when it
// fills its matrix with "missing" before packing. A file whose blocks hold more slots than n has
// genotypes (or phase bits) there instead, which differ from block to block. The tally counts the
// blocks by their padding; the fill is the most common padding (the lowest of equals), unless that
// holds a genotype call (a pair other than 0 and the missing code 1), when it is 0. Blocks whose
// padding differs from the fill hold slots beyond n. bits_per_slot is 2 for genotypes and 1 for
// phase bits, a block's bytes ceil(n bits_per_slot / 8). Any blocks of slots packed from the
// lowest bits, PLINK's .bed blocks of persons or of SNPs too. Tallies of parts of a file add up.
class PaddingTally {
 public:
  struct Verdict {
    int64_t blocks = 0;  // blocks whose padding differs from the fill; 0 when the file is accepted
    int64_t slot = 0;    // the highest slot beyond n whose bits differ from the fill there, or 0
  };

  constexpr PaddingTally(int64_t n, int bits_per_slot) : n_(n), bits_(bits_per_slot) {}

  constexpr void note(const uint8_t* block) {
    const int64_t per_byte = 8 / bits_;
    const int64_t used = n_ % per_byte;
    if (used != 0) ++count_[static_cast<unsigned>(block[n_ / per_byte]) >> (bits_ * used)];
  }

  constexpr void add(const PaddingTally& other) {
    for (std::size_t v = 0; v < count_.size(); ++v) count_[v] += other.count_[v];
  }

  constexpr Verdict verdict() const {
    std::size_t common = 0;
    for (std::size_t v = 1; v < count_.size(); ++v)
      if (count_[v] > count_[common]) common = v;
    const unsigned fill = bits_ == 1 || !holds_call(static_cast<unsigned>(common)) ? static_cast<unsigned>(common) : 0;
    Verdict r;
    unsigned differing = 0;
    for (std::size_t v = 0; v < count_.size(); ++v) {
      if (v == fill || count_[v] == 0) continue;
      r.blocks += count_[v];
      differing |= static_cast<unsigned>(v) ^ fill;
    }
    if (differing != 0) r.slot = n_ + (static_cast<int>(std::bit_width(differing)) - 1) / bits_ + 1;
    return r;
  }

 private:
  // Whether a genotype padding holds a pair other than 0 and the missing code (low bit alone).
  static constexpr bool holds_call(unsigned padding) { return (padding & 0xAAu) != 0; }

  std::array<int64_t, 256> count_{};
  int64_t n_;
  int bits_;
};

inline bool snp_phase_bit(const uint8_t* column, int64_t slot) {
  const int64_t s = slot - 1;
  return ((column[s >> 3] >> (s & 7)) & 1u) != 0;
}

inline void set_snp_phase_bit(uint8_t* column, int64_t slot, bool phased) {
  const int64_t s = slot - 1;
  const unsigned mask = 1u << (s & 7);
  uint8_t& b = column[s >> 3];
  b = static_cast<uint8_t>(phased ? (b | mask) : (b & ~mask));
}

}  // namespace parlix
