#include "options/kinship/snp_pair_sums.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/snp_range.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::dense_relatedness_option {
namespace {

// Weights are integers in units of 2^-36: exact sums up to tens of millions of SNPs in 64 bits.
constexpr int kFixedBits = 36;
int64_t to_fixed(double v) { return std::llround(std::ldexp(v, kFixedBits)); }
double from_fixed(int64_t v) { return std::ldexp(static_cast<double>(v), -kFixedBits); }

// The even bits of x packed into the low 32 bits.
constexpr uint64_t even_bits(uint64_t x) {
  x &= 0x5555555555555555ull;
  x = (x | x >> 1) & 0x3333333333333333ull;
  x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | x >> 4) & 0x00FF00FF00FF00FFull;
  x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
  x = (x | x >> 16) & 0x00000000FFFFFFFFull;
  return x;
}

struct KernelArguments {
  const uint64_t* planes;  // kPlaneChunkWords per chunk of every slot
  int64_t chunks;
  const int32_t* slots;
  int64_t m;
  const int64_t* c;
  const int64_t* het;
  int64_t* products;
  int64_t* both_missing_c;
  int64_t* both_missing_het;
};

// The SNPs missing in both persons of one chunk: their weights.
void add_both_missing(const uint64_t* a, const uint64_t* b, int64_t chunk, const KernelArguments& k, int64_t pair) {
  for (int64_t w = 0; w < kChunkWords; ++w) {
    uint64_t missing = a[2 * kChunkWords + w] & b[2 * kChunkWords + w];
    for (; missing != 0; missing &= missing - 1) {
      const int64_t l = (chunk * kChunkWords + w) * 64 + std::countr_zero(missing);
      k.both_missing_c[pair] += k.c[l];
      k.both_missing_het[pair] += k.het[l];
    }
  }
}

// For every chunk, every pair of the slots: two population counts per word.
[[gnu::always_inline]] inline void kernel_body(const KernelArguments& k) {
  for (int64_t chunk = 0; chunk < k.chunks; ++chunk) {
    for (int64_t a = 0; a < k.m; ++a) {
      const uint64_t* pa = k.planes + (static_cast<int64_t>(k.slots[a] - 1) * k.chunks + chunk) * kPlaneChunkWords;
      const int64_t row = a * (a + 1) / 2;
      for (int64_t b = 0; b <= a; ++b) {
        const uint64_t* pb = k.planes + (static_cast<int64_t>(k.slots[b] - 1) * k.chunks + chunk) * kPlaneChunkWords;
        uint64_t same = 0;
        uint64_t opposite = 0;
        uint64_t missing = 0;
        for (int64_t w = 0; w < kChunkWords; ++w) {
          const uint64_t both = pa[w] & pb[w];
          same += static_cast<uint64_t>(std::popcount(both));
          opposite += static_cast<uint64_t>(std::popcount(both & (pa[kChunkWords + w] ^ pb[kChunkWords + w])));
          missing |= pa[2 * kChunkWords + w] & pb[2 * kChunkWords + w];
        }
        k.products[row + b] += static_cast<int64_t>(same) - 2 * static_cast<int64_t>(opposite);
        if (missing != 0) [[unlikely]]
          add_both_missing(pa, pb, chunk, k, row + b);
      }
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The loop with 512-bit vector population counts: a chunk is kChunkWords / 8 vectors per plane;
// the first person's vectors stay in registers while the second runs over the pedigree.
struct VectorChunk {
  static constexpr int64_t vectors = kChunkWords / 8;
  __m512i homozygous[vectors], allele2[vectors], missing[vectors];
};

[[gnu::target("avx512f,avx512vpopcntdq"), gnu::always_inline]] inline void load_chunk(const uint64_t* p,
                                                                                     VectorChunk& out) {
  for (int64_t v = 0; v < VectorChunk::vectors; ++v) {
    out.homozygous[v] = _mm512_loadu_si512(p + 8 * v);
    out.allele2[v] = _mm512_loadu_si512(p + kChunkWords + 8 * v);
    out.missing[v] = _mm512_loadu_si512(p + 2 * kChunkWords + 8 * v);
  }
}

// Adds the pair's products of the chunk; true when some SNP of the chunk is missing in both.
[[gnu::target("avx512f,avx512vpopcntdq"), gnu::always_inline]] inline bool add_pair(const VectorChunk& a,
                                                                                   const VectorChunk& b,
                                                                                   int64_t& products) {
  __m512i sum = _mm512_setzero_si512();
  __m512i both_missing = _mm512_setzero_si512();
  for (int64_t v = 0; v < VectorChunk::vectors; ++v) {
    const __m512i both = _mm512_and_si512(a.homozygous[v], b.homozygous[v]);
    // both & (allele2_a ^ allele2_b), and both_missing | (missing_a & missing_b)
    const __m512i opposite = _mm512_ternarylogic_epi64(both, a.allele2[v], b.allele2[v], 0x60);
    sum = _mm512_add_epi64(sum,
                           _mm512_sub_epi64(_mm512_popcnt_epi64(both), _mm512_slli_epi64(_mm512_popcnt_epi64(opposite), 1)));
    both_missing = _mm512_ternarylogic_epi64(both_missing, a.missing[v], b.missing[v], 0xF8);
  }
  products += _mm512_reduce_add_epi64(sum);
  return _mm512_test_epi64_mask(both_missing, both_missing) != 0;
}

[[gnu::target("avx512f,avx512vpopcntdq")]] void kernel_with_vector_popcnt(const KernelArguments& k) {
  for (int64_t chunk = 0; chunk < k.chunks; ++chunk) {
    for (int64_t a = 0; a < k.m; ++a) {
      const uint64_t* pa = k.planes + (static_cast<int64_t>(k.slots[a] - 1) * k.chunks + chunk) * kPlaneChunkWords;
      VectorChunk first, second;
      load_chunk(pa, first);
      const int64_t row = a * (a + 1) / 2;
      for (int64_t b = 0; b <= a; ++b) {
        const uint64_t* pb = k.planes + (static_cast<int64_t>(k.slots[b] - 1) * k.chunks + chunk) * kPlaneChunkWords;
        load_chunk(pb, second);
        if (add_pair(first, second, k.products[row + b])) [[unlikely]]
          add_both_missing(pa, pb, chunk, k, row + b);
      }
    }
  }
}
// The plain loop compiled for the scalar population-count instruction, and without it.
[[gnu::target("popcnt")]] void kernel_with_popcnt(const KernelArguments& k) { kernel_body(k); }
void kernel_plain(const KernelArguments& k) { kernel_body(k); }
void run_kernel(const KernelArguments& k, SnpPairSums::Kernel choice) {
  static const auto best = __builtin_cpu_supports("avx512vpopcntdq") ? kernel_with_vector_popcnt
                           : __builtin_cpu_supports("popcnt")       ? kernel_with_popcnt
                                                                    : kernel_plain;
  (choice == SnpPairSums::Kernel::best ? best : kernel_plain)(k);
}
#else
void run_kernel(const KernelArguments& k, SnpPairSums::Kernel) { kernel_body(k); }
#endif

}  // namespace

bool SnpPairSums::prepare() {
  const int64_t snps = cfg.binary_snps;
  const int64_t slots = cfg.total_typed_at_snps;
  chunks_ = (snps + 64 * kChunkWords - 1) / (64 * kChunkWords);
  try {
    planes_.assign(static_cast<std::size_t>(chunks_ * kPlaneChunkWords * slots), 0);
    c_.assign(static_cast<std::size_t>(chunks_ * kChunkWords * 64), 0);
    het_.assign(c_.size(), 0);
    missing_c_.assign(static_cast<std::size_t>(slots), 0);
    missing_het_.assign(static_cast<std::size_t>(slots), 0);
  } catch (const std::bad_alloc&) {
    planes_ = {};
    report_out_of_memory("SNP KINSHIP PLANE", true);
    return false;
  }

  total_c_ = 0;
  total_het_ = 0;
  // A SNP outside the SNPs read is missing in every person's column; with weights 0 it adds
  // nothing to any sum.
  const SnpRange read = snps_read();
  for (int64_t l = 1; l <= snps; ++l) {
    if (!read.contains(l)) continue;
    const double p = sd.snp_locus(l).allele1_frequency;
    const double homo = 4.0 * ((1.0 - p) * (1.0 - p) + p * p);
    c_[static_cast<std::size_t>(l - 1)] = to_fixed(2.0 - homo);
    het_[static_cast<std::size_t>(l - 1)] = to_fixed(4.0 - homo);
    total_c_ += c_[static_cast<std::size_t>(l - 1)];
    total_het_ += het_[static_cast<std::size_t>(l - 1)];
  }

  // A person's column holds 4 SNPs a byte: 16 bytes per word of 64 SNPs, read as two halves of
  // 32 SNPs whose even bits are the low bits L and odd bits the high bits H of the pairs. Code
  // 2L + H: 0 (0,0) and 2 (1,0) homozygous, 1 (0,1) heterozygous, 3 (1,1) missing.
  const int64_t column = sd.snp_bit_minor.size(1);
  const int64_t words = (snps + 63) / 64;
  for (int64_t s = 1; s <= slots; ++s) {
    const uint8_t* bytes = sd.snp_bit_minor.ptr(1, s);
    uint64_t* out = planes_.data() + (s - 1) * chunks_ * kPlaneChunkWords;
    for (int64_t w = 0; w < words; ++w) {
      uint64_t low = 0;
      uint64_t high = 0;
      for (int half = 0; half < 2; ++half) {
        uint64_t x = 0;
        const int64_t at = 16 * w + 8 * half;
        if (at < column) std::memcpy(&x, bytes + at, static_cast<std::size_t>(std::min<int64_t>(8, column - at)));
        low |= even_bits(x) << (32 * half);
        high |= even_bits(x >> 1) << (32 * half);
      }
      const int64_t in_word = std::min<int64_t>(64, snps - 64 * w);
      const uint64_t valid = in_word >= 64 ? ~0ull : (1ull << in_word) - 1;
      uint64_t* chunk = out + (w / kChunkWords) * kPlaneChunkWords + w % kChunkWords;
      chunk[0] = ~high & valid;
      chunk[kChunkWords] = low & ~high & valid;
      chunk[2 * kChunkWords] = low & high & valid;
      for (uint64_t missing = chunk[2 * kChunkWords]; missing != 0; missing &= missing - 1) {
        const std::size_t l = static_cast<std::size_t>(64 * w + std::countr_zero(missing));
        missing_c_[static_cast<std::size_t>(s - 1)] += c_[l];
        missing_het_[static_cast<std::size_t>(s - 1)] += het_[l];
      }
    }
  }
  return true;
}

void SnpPairSums::pair_kernel(std::span<const int32_t> slots, std::span<int64_t> products,
                              std::span<int64_t> both_missing_c, std::span<int64_t> both_missing_het,
                              Kernel kernel) const {
  std::fill(products.begin(), products.end(), 0);
  std::fill(both_missing_c.begin(), both_missing_c.end(), 0);
  std::fill(both_missing_het.begin(), both_missing_het.end(), 0);
  run_kernel({planes_.data(), chunks_, slots.data(), static_cast<int64_t>(slots.size()), c_.data(), het_.data(),
              products.data(), both_missing_c.data(), both_missing_het.data()},
             kernel);
}

void SnpPairSums::pedigree_sums(int32_t p, std::span<double> numerator, std::span<double> denominator) const {
  std::fill(numerator.begin(), numerator.end(), 0.0);
  std::fill(denominator.begin(), denominator.end(), 0.0);
  const int32_t first = sd.pedigree_start(p);
  const int32_t last = sd.pedigree_twin_finish(p);
  // The typed members and their slots: a slot is the rank of its person among the typed persons.
  int32_t slot = 0;
  for (int32_t i = 1; i < first; ++i) slot += sd.person(i).typed_at_snps == 1 ? 1 : 0;
  std::vector<int32_t> members;
  std::vector<int32_t> slots;
  for (int32_t i = first; i <= last; ++i) {
    if (sd.person(i).typed_at_snps != 1) continue;
    members.push_back(i);
    slots.push_back(++slot);
  }
  const std::size_t m = slots.size();
  const std::size_t pairs = m * (m + 1) / 2;
  std::vector<int64_t> products(pairs);
  std::vector<int64_t> both_c(pairs);
  std::vector<int64_t> both_het(pairs);
  pair_kernel(slots, products, both_c, both_het);

  for (std::size_t a = 0; a < m; ++a) {
    const std::size_t sa = static_cast<std::size_t>(slots[a] - 1);
    for (std::size_t b = 0; b <= a; ++b) {
      const std::size_t sb = static_cast<std::size_t>(slots[b] - 1);
      const std::size_t k = a * (a + 1) / 2 + b;
      const int64_t num = 2 * products[k] * (int64_t{1} << kFixedBits) + total_c_ - missing_c_[sa] - missing_c_[sb] + both_c[k];
      const int64_t den = total_het_ - missing_het_[sa] - missing_het_[sb] + both_het[k];
      const auto q = static_cast<std::size_t>(tools::locate_vector_index(members[a], members[b], first - 1) - 1);
      numerator[q] = from_fixed(num);
      denominator[q] = from_fixed(den);
    }
  }
}

}  // namespace parlix::dense_relatedness_option
