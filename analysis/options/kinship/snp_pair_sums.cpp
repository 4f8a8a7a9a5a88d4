#include "options/kinship/snp_pair_sums.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/snp_range.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "host/core/tools.h"

namespace parlix::dense_relatedness_option {
namespace {

// Weights are integers in units of 2^-36: exact sums up to tens of millions of SNPs in 64 bits.
constexpr int kFixedBits = 36;
// Pairs that make a task of the pair loop worth handing to another thread, and the most tasks of
// one pedigree (the split does not depend on the number of threads).
constexpr int64_t kPairsPerTask = 4096;
constexpr int64_t kMostPairTasks = 64;
int64_t to_fixed(double v) { return std::llround(std::ldexp(v, kFixedBits)); }
double from_fixed(int64_t v) { return std::ldexp(static_cast<double>(v), -kFixedBits); }

struct KernelArguments {
  const uint64_t* planes;  // kPlaneChunkWords per chunk of every slot
  int64_t chunks;
  const int32_t* slots;
  int64_t first_row;  // the rows a = first_row .. end_row - 1, each with its pairs b = 0 .. a
  int64_t end_row;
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
    for (int64_t a = k.first_row; a < k.end_row; ++a) {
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
    for (int64_t a = k.first_row; a < k.end_row; ++a) {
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
    // Every word of the planes is written below, so they are not cleared first.
    planes_ = std::make_unique_for_overwrite<uint64_t[]>(static_cast<std::size_t>(chunks_ * kPlaneChunkWords * slots));
    c_.assign(static_cast<std::size_t>(chunks_ * kChunkWords * 64), 0);
    het_.assign(c_.size(), 0);
    missing_c_.assign(static_cast<std::size_t>(slots), 0);
    missing_het_.assign(static_cast<std::size_t>(slots), 0);
  } catch (const std::bad_alloc&) {
    planes_.reset();
    report_out_of_memory("SNP KINSHIP PLANE", true);
    return false;
  }

  total_c_ = 0;
  total_het_ = 0;
  // A SNP outside the SNPs read has weights 0 and is missing in nobody's planes: it adds nothing
  // to any sum.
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

  // The planes straight from the SNP columns, a word of 64 SNPs of 32 slots at a time: each SNP's
  // column word gives, per code, the slots holding it, and their bits move to bit t (the SNP's
  // place in the word) of each slot's plane words. Words of SNPs apart are tasks of their own.
  const int64_t words = chunks_ * kChunkWords;
  const int64_t column_words = (slots + 31) / 32;
  const int64_t column_bytes = snp_column_bytes(slots);
  threads::parallel_for(words, [&](int64_t w, int32_t) {
    const int64_t chunk = w / kChunkWords;
    for (int64_t g = 0; g < column_words; ++g) {
      uint64_t homozygous[32] = {};
      uint64_t allele2[32] = {};
      uint64_t missing[32] = {};
      for (int64_t t = 0; t < 64; ++t) {
        const int64_t l = 64 * w + t + 1;
        if (l > snps || !read.contains(l)) continue;
        uint64_t x = 0;
        const int64_t at = 8 * g;
        std::memcpy(&x, sd.snp_bit.ptr(1, l) + at, static_cast<std::size_t>(std::min<int64_t>(8, column_bytes - at)));
        const SnpCodeMasks m = snp_code_masks(x);
        const uint64_t hom = m.code[0] | m.code[2];
        for (int64_t k = 0; k < 32; ++k) {
          homozygous[k] |= (hom >> (2 * k) & 1u) << t;
          allele2[k] |= (m.code[2] >> (2 * k) & 1u) << t;
          missing[k] |= (m.code[3] >> (2 * k) & 1u) << t;
        }
      }
      const int64_t in_group = std::min<int64_t>(32, slots - 32 * g);
      for (int64_t k = 0; k < in_group; ++k) {
        uint64_t* out = planes_.get() + ((32 * g + k) * chunks_ + chunk) * kPlaneChunkWords + w % kChunkWords;
        out[0] = homozygous[k];
        out[kChunkWords] = allele2[k];
        out[2 * kChunkWords] = missing[k];
      }
    }
  });
  // Per slot, the weights of its missing SNPs.
  threads::parallel_for(slots, [&](int64_t s, int32_t) {
    const uint64_t* out = planes_.get() + s * chunks_ * kPlaneChunkWords;
    for (int64_t w = 0; w < words; ++w) {
      for (uint64_t m = out[(w / kChunkWords) * kPlaneChunkWords + 2 * kChunkWords + w % kChunkWords]; m != 0; m &= m - 1) {
        const std::size_t l = static_cast<std::size_t>(64 * w + std::countr_zero(m));
        missing_c_[static_cast<std::size_t>(s)] += c_[l];
        missing_het_[static_cast<std::size_t>(s)] += het_[l];
      }
    }
  });
  return true;
}

void SnpPairSums::pair_kernel(std::span<const int32_t> slots, std::span<int64_t> products,
                              std::span<int64_t> both_missing_c, std::span<int64_t> both_missing_het,
                              Kernel kernel) const {
  // Rows of pairs (a, 0..a) split into tasks of about equal numbers of pairs; a task clears and
  // then sums the entries of its own rows only (so each entry is cleared once, by the thread that
  // fills it), and integer sums do not depend on the split.
  const auto m = static_cast<int64_t>(slots.size());
  const int64_t pairs = m * (m + 1) / 2;
  const int64_t tasks = std::clamp<int64_t>(pairs / kPairsPerTask, 1, kMostPairTasks);
  std::vector<int64_t> first_row(static_cast<std::size_t>(tasks) + 1, m);
  first_row[0] = 0;
  for (int64_t a = 0, t = 1; a < m && t < tasks; ++a)
    if ((a + 1) * (a + 2) / 2 >= t * pairs / tasks) first_row[static_cast<std::size_t>(t++)] = a + 1;
  threads::parallel_for(tasks, [&](int64_t t, int32_t) {
    const int64_t first = first_row[static_cast<std::size_t>(t)];
    const int64_t end = first_row[static_cast<std::size_t>(t) + 1];
    const auto from = static_cast<std::size_t>(first * (first + 1) / 2);
    const auto count = static_cast<std::size_t>(end * (end + 1) / 2) - from;
    for (std::span<int64_t> sums : {products, both_missing_c, both_missing_het})
      std::fill_n(sums.begin() + static_cast<std::ptrdiff_t>(from), count, 0);
    run_kernel({planes_.get(), chunks_, slots.data(), first, end, c_.data(), het_.data(), products.data(),
                both_missing_c.data(), both_missing_het.data()},
               kernel);
  });
}

void SnpPairSums::pedigree_sums(int32_t p, std::span<double> numerator, std::span<double> denominator) {
  const int32_t first = sd.pedigree_start(p);
  const int32_t last = sd.pedigree_twin_finish(p);
  // The typed members and their slots: a slot is the rank of its person among the typed persons.
  int32_t slot = 0;
  for (int32_t i = 1; i < first; ++i) slot += sd.person(i).typed_at_snps == 1 ? 1 : 0;
  members_.clear();
  slots_.clear();
  for (int32_t i = first; i <= last; ++i) {
    if (sd.person(i).typed_at_snps != 1) continue;
    members_.push_back(i);
    slots_.push_back(++slot);
  }
  // A pair with a member not typed keeps 0 and 0.
  if (members_.size() != static_cast<std::size_t>(last - first + 1)) {
    std::fill(numerator.begin(), numerator.end(), 0.0);
    std::fill(denominator.begin(), denominator.end(), 0.0);
  }
  const std::size_t m = slots_.size();
  const std::size_t pairs = m * (m + 1) / 2;
  // The three sums of a pair side by side in one array, grown for a larger pedigree and never
  // cleared here: pair_kernel clears the entries it sums.
  if (pairs > pair_capacity_) {
    pair_work_ = std::make_unique_for_overwrite<int64_t[]>(3 * pairs);
    pair_capacity_ = pairs;
  }
  const std::span<int64_t> products(pair_work_.get(), pairs);
  const std::span<int64_t> both_c(pair_work_.get() + pairs, pairs);
  const std::span<int64_t> both_het(pair_work_.get() + 2 * pairs, pairs);
  pair_kernel(slots_, products, both_c, both_het);

  for (std::size_t a = 0; a < m; ++a) {
    const std::size_t sa = static_cast<std::size_t>(slots_[a] - 1);
    for (std::size_t b = 0; b <= a; ++b) {
      const std::size_t sb = static_cast<std::size_t>(slots_[b] - 1);
      const std::size_t k = a * (a + 1) / 2 + b;
      const int64_t num =
          2 * products[k] * (int64_t{1} << kFixedBits) + total_c_ - missing_c_[sa] - missing_c_[sb] + both_c[k];
      const int64_t den = total_het_ - missing_het_[sa] - missing_het_[sb] + both_het[k];
      const auto q = static_cast<std::size_t>(tools::locate_vector_index(members_[a], members_[b], first - 1) - 1);
      numerator[q] = from_fixed(num);
      denominator[q] = from_fixed(den);
    }
  }
}

}  // namespace parlix::dense_relatedness_option
