#include "options/kinship/snp_pair_sums.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "host/core/alloc.h"
#include "host/core/constants.h"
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

// Words of SNPs processed together for all pairs of a pedigree, so that the planes of every member
// stay in cache while the pairs are formed.
constexpr int64_t kChunkWords = 32;

struct KernelArguments {
  const PlaneWord* planes;  // `words` of every slot
  int64_t words;
  const int32_t* slots;
  int64_t m;
  const int64_t* c;
  const int64_t* het;
  int64_t* products;
  int64_t* both_missing_c;
  int64_t* both_missing_het;
};

[[gnu::always_inline]] inline void kernel_body(const KernelArguments& k) {
  const PlaneWord* planes = k.planes;
  for (int64_t w0 = 0; w0 < k.words; w0 += kChunkWords) {
    const int64_t len = std::min(kChunkWords, k.words - w0);
    for (int64_t a = 0; a < k.m; ++a) {
      const PlaneWord* pa = planes + static_cast<std::size_t>(k.slots[a] - 1) * k.words + w0;
      const int64_t row = a * (a + 1) / 2;
      for (int64_t b = 0; b <= a; ++b) {
        const PlaneWord* pb = planes + static_cast<std::size_t>(k.slots[b] - 1) * k.words + w0;
        int64_t same = 0;
        int64_t opposite = 0;
        for (int64_t w = 0; w < len; ++w) {
          const uint64_t both = pa[w].homozygous & pb[w].homozygous;
          same += std::popcount(both);
          opposite += std::popcount(both & (pa[w].allele2 ^ pb[w].allele2));
          uint64_t missing = pa[w].missing & pb[w].missing;
          if (missing != 0) [[unlikely]] {
            const int64_t base = (w0 + w) * 64;
            int64_t cm = 0;
            int64_t hm = 0;
            for (; missing != 0; missing &= missing - 1) {
              const int64_t l = base + std::countr_zero(missing);
              cm += k.c[l];
              hm += k.het[l];
            }
            k.both_missing_c[row + b] += cm;
            k.both_missing_het[row + b] += hm;
          }
        }
        k.products[row + b] += same - 2 * opposite;
      }
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same loop compiled with the processor's population-count instruction, chosen at run time.
[[gnu::target("popcnt")]] void kernel_with_popcnt(const KernelArguments& k) { kernel_body(k); }
void kernel_plain(const KernelArguments& k) { kernel_body(k); }
void run_kernel(const KernelArguments& k) {
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  if (popcnt)
    kernel_with_popcnt(k);
  else
    kernel_plain(k);
}
#else
void run_kernel(const KernelArguments& k) { kernel_body(k); }
#endif

}  // namespace

bool SnpPairSums::prepare() {
  const int64_t snps = cfg.binary_snps;
  const int64_t slots = cfg.total_typed_at_snps;
  words_ = (snps + 63) / 64;
  try {
    planes_.assign(static_cast<std::size_t>(words_ * slots), PlaneWord{});
    c_.assign(static_cast<std::size_t>(words_ * 64), 0);
    het_.assign(static_cast<std::size_t>(words_ * 64), 0);
    missing_c_.assign(static_cast<std::size_t>(slots), 0);
    missing_het_.assign(static_cast<std::size_t>(slots), 0);
  } catch (const std::bad_alloc&) {
    planes_ = {};
    report_out_of_memory("SNP KINSHIP PLANE", true);
    return false;
  }

  total_c_ = 0;
  total_het_ = 0;
  for (int64_t l = 1; l <= snps; ++l) {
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
  for (int64_t s = 1; s <= slots; ++s) {
    const uint8_t* bytes = sd.snp_bit_minor.ptr(1, s);
    PlaneWord* out = planes_.data() + static_cast<std::size_t>(s - 1) * words_;
    for (int64_t w = 0; w < words_; ++w) {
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
      out[w] = {~high & valid, low & ~high & valid, low & high & valid};
      for (uint64_t missing = out[w].missing; missing != 0; missing &= missing - 1) {
        const std::size_t l = static_cast<std::size_t>(64 * w + std::countr_zero(missing));
        missing_c_[static_cast<std::size_t>(s - 1)] += c_[l];
        missing_het_[static_cast<std::size_t>(s - 1)] += het_[l];
      }
    }
  }
  return true;
}

void SnpPairSums::pair_kernel(std::span<const int32_t> slots, std::span<int64_t> products,
                              std::span<int64_t> both_missing_c, std::span<int64_t> both_missing_het) const {
  std::fill(products.begin(), products.end(), 0);
  std::fill(both_missing_c.begin(), both_missing_c.end(), 0);
  std::fill(both_missing_het.begin(), both_missing_het.end(), 0);
  run_kernel({planes_.data(), words_, slots.data(), static_cast<int64_t>(slots.size()), c_.data(), het_.data(),
              products.data(), both_missing_c.data(), both_missing_het.data()});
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
