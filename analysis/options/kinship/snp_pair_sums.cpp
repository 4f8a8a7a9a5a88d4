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
#include "host/core/gcc_false_positives.h"
#include "host/core/huge_pages.h"
#include "host/core/snp_range.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "host/core/tools.h"
#include "input/snp_binary_reader.h"

namespace parlix::dense_relatedness_option {
namespace {

// Weights are integers in units of 2^-36: exact sums up to tens of millions of SNPs in 64 bits.
constexpr int kFixedBits = 36;
// Pairs that make a task of the pair loop worth handing to another thread, and the most tasks of
// one pedigree (the split does not depend on the number of threads).
constexpr int64_t kPairsPerTask = 4096;
constexpr int64_t kMostPairTasks = 64;
// The planes of one block are kept near this size (a chunk of every member at least, 16 chunks at
// most); the block size depends on the pedigrees only.
constexpr int64_t kBlockPlaneBytes = int64_t{1} << 20;
// Pedigrees go to one section while their members' chunk planes stay within kBlockPlaneBytes; a
// larger pedigree forms a section of its own.
constexpr int64_t kSectionMembers = kBlockPlaneBytes / (kPlaneChunkWords * 8);
// The SNPs of a pass are taken in blocks of whole chunks near this size of columns (16 chunks at
// most): the one buffer of a streamed pass.
constexpr int64_t kBlockColumnBytes = int64_t{1} << 20;
// A product a_i a_j of 1 in the numerator's units: 2 a_i a_j in units of 2^-36.
constexpr int64_t kFixedProduct = int64_t{2} << kFixedBits;
// Scaling by a power of two is exact: the products equal ldexp's.
constexpr double kToFixed = static_cast<double>(int64_t{1} << kFixedBits);
constexpr double kFromFixed = 1.0 / kToFixed;
int64_t to_fixed(double v) { return std::llround(v * kToFixed); }
double from_fixed(int64_t v) { return static_cast<double>(v) * kFromFixed; }

struct KernelArguments {
  const uint64_t* planes;  // kPlaneChunkWords per chunk of the block, member after member
  int64_t chunks;          // chunks of the block
  int64_t first_chunk;     // the block's first chunk among all chunks
  int64_t first_row;       // the rows a = first_row .. end_row - 1, each with its pairs b = 0 .. a
  int64_t end_row;
  const int64_t* c;
  const int64_t* het;
  int64_t* numerator;
  int64_t* denominator;
};

const uint64_t* chunk_planes(const KernelArguments& k, int64_t member, int64_t chunk) {
  return k.planes + (member * k.chunks + chunk) * kPlaneChunkWords;
}

// The SNPs missing in both persons of one chunk: their weights.
void add_both_missing(const uint64_t* a, const uint64_t* b, int64_t chunk, const KernelArguments& k, int64_t pair) {
  for (int64_t w = 0; w < kChunkWords; ++w) {
    uint64_t missing = a[2 * kChunkWords + w] & b[2 * kChunkWords + w];
    for (; missing != 0; missing &= missing - 1) {
      const int64_t l = ((k.first_chunk + chunk) * kChunkWords + w) * 64 + std::countr_zero(missing);
      k.numerator[pair] += k.c[l];
      k.denominator[pair] += k.het[l];
    }
  }
}

// For every chunk, every pair of the slots: two population counts per word.
[[gnu::always_inline]] inline void kernel_body(const KernelArguments& k) {
  for (int64_t chunk = 0; chunk < k.chunks; ++chunk) {
    for (int64_t a = k.first_row; a < k.end_row; ++a) {
      const uint64_t* pa = chunk_planes(k, a, chunk);
      const int64_t row = a * (a + 1) / 2;
      for (int64_t b = 0; b <= a; ++b) {
        const uint64_t* pb = chunk_planes(k, b, chunk);
        uint64_t same = 0;
        uint64_t opposite = 0;
        uint64_t missing = 0;
        for (int64_t w = 0; w < kChunkWords; ++w) {
          const uint64_t both = pa[w] & pb[w];
          same += static_cast<uint64_t>(std::popcount(both));
          opposite += static_cast<uint64_t>(std::popcount(both & (pa[kChunkWords + w] ^ pb[kChunkWords + w])));
          missing |= pa[2 * kChunkWords + w] & pb[2 * kChunkWords + w];
        }
        k.numerator[row + b] += (static_cast<int64_t>(same) - 2 * static_cast<int64_t>(opposite)) * kFixedProduct;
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

// The pair's products of the chunk, per 64-bit lane; `both_missing` is true when some SNP of the
// chunk is missing in both.
[[gnu::target("avx512f,avx512vpopcntdq"), gnu::always_inline]] inline __m512i pair_products(const VectorChunk& a,
                                                                                          const VectorChunk& b,
                                                                                          bool& both_missing) {
  __m512i sum = _mm512_setzero_si512();
  __m512i missing = _mm512_setzero_si512();
  for (int64_t v = 0; v < VectorChunk::vectors; ++v) {
    const __m512i both = _mm512_and_si512(a.homozygous[v], b.homozygous[v]);
    // both & (allele2_a ^ allele2_b), and missing | (missing_a & missing_b)
    const __m512i opposite = _mm512_ternarylogic_epi64(both, a.allele2[v], b.allele2[v], 0x60);
    sum = _mm512_add_epi64(sum,
                           _mm512_sub_epi64(_mm512_popcnt_epi64(both), _mm512_slli_epi64(_mm512_popcnt_epi64(opposite), 1)));
    missing = _mm512_ternarylogic_epi64(missing, a.missing[v], b.missing[v], 0xF8);
  }
  both_missing = _mm512_test_epi64_mask(missing, missing) != 0;
  return sum;
}

// The lane sums of eight vectors, the sum of s[u] in lane u: pairs of lanes, then of 128-bit and
// 256-bit halves.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512i lane_sums(const __m512i (&s)[8]) {
  __m512i t[4];
  for (int u = 0; u < 4; ++u)
    t[u] = _mm512_add_epi64(_mm512_unpacklo_epi64(s[2 * u], s[2 * u + 1]), _mm512_unpackhi_epi64(s[2 * u], s[2 * u + 1]));
  const __m512i low = _mm512_add_epi64(_mm512_shuffle_i64x2(t[0], t[1], 0x88), _mm512_shuffle_i64x2(t[0], t[1], 0xDD));
  const __m512i high = _mm512_add_epi64(_mm512_shuffle_i64x2(t[2], t[3], 0x88), _mm512_shuffle_i64x2(t[2], t[3], 0xDD));
  return _mm512_add_epi64(_mm512_shuffle_i64x2(low, high, 0x88), _mm512_shuffle_i64x2(low, high, 0xDD));
}

// Eight pairs (a, b .. b + 7) at a time: their lane sums gathered into one vector, which is added
// to the eight numerators side by side.
PARLIX_GCC12_FALSE_POSITIVE("-Wmaybe-uninitialized")  // inside avx512fintrin.h: GCC bug 105593
[[gnu::target("avx512f,avx512vpopcntdq")]] void kernel_with_vector_popcnt(const KernelArguments& k) {
  for (int64_t chunk = 0; chunk < k.chunks; ++chunk) {
    for (int64_t a = k.first_row; a < k.end_row; ++a) {
      const uint64_t* pa = chunk_planes(k, a, chunk);
      VectorChunk first, second;
      load_chunk(pa, first);
      const int64_t row = a * (a + 1) / 2;
      int64_t b = 0;
      for (; b + 8 <= a + 1; b += 8) {
        __m512i sums[8];
        unsigned missing = 0;
        for (int u = 0; u < 8; ++u) {
          load_chunk(chunk_planes(k, b + u, chunk), second);
          bool both_missing = false;
          sums[u] = pair_products(first, second, both_missing);
          missing |= static_cast<unsigned>(both_missing) << u;
        }
        int64_t* out = k.numerator + row + b;
        _mm512_storeu_si512(out, _mm512_add_epi64(_mm512_loadu_si512(out),
                                                  _mm512_slli_epi64(lane_sums(sums), kFixedBits + 1)));
        for (; missing != 0; missing &= missing - 1) {
          const int u = std::countr_zero(missing);
          add_both_missing(pa, chunk_planes(k, b + u, chunk), chunk, k, row + b + u);
        }
      }
      for (; b <= a; ++b) {
        const uint64_t* pb = chunk_planes(k, b, chunk);
        load_chunk(pb, second);
        bool both_missing = false;
        k.numerator[row + b] += _mm512_reduce_add_epi64(pair_products(first, second, both_missing)) * kFixedProduct;
        if (both_missing) [[unlikely]]
          add_both_missing(pa, pb, chunk, k, row + b);
      }
    }
  }
}
PARLIX_GCC12_FALSE_POSITIVE_END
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


namespace {

// The codes of 32 slots from code index `first` (0-based) of a column of column_bytes bytes, as a
// packed word (slots past the column read as code 0).
uint64_t column_window(const uint8_t* column, int64_t column_bytes, int64_t first) {
  const int64_t at = first / 4;
  const int shift = static_cast<int>(2 * (first % 4));
  uint64_t x = 0;
  std::memcpy(&x, column + at, static_cast<std::size_t>(std::clamp<int64_t>(column_bytes - at, 0, 8)));
  if (shift != 0) {
    x >>= shift;
    if (at + 8 < column_bytes) x |= static_cast<uint64_t>(column[at + 8]) << (64 - shift);
  }
  return x;
}

// Turns a 64 x 64 bit matrix (row r at a[r], column c at bit c) about its diagonal: halves, then
// smaller blocks, change places.
void transpose64(uint64_t* a) {
  uint64_t m = 0x00000000FFFFFFFFULL;
  for (int j = 32; j != 0; j >>= 1, m ^= m << j)
    for (int k = 0; k < 64; k = (k + j + 1) & ~j) {
      const uint64_t t = ((a[k] >> j) ^ a[k + j]) & m;
      a[k + j] ^= t;
      a[k] ^= t << j;
    }
}

}  // namespace

// The typed members of one pedigree (consecutive slots from first_slot) and their sums, m(m + 1)/2
// of each, packed by rows of pairs (a, 0..a).
struct SnpPairSums::Group {
  int32_t first_slot = 1;
  int64_t members = 0;
  int64_t* numerator = nullptr;
  int64_t* denominator = nullptr;
  int64_t pairs() const { return members * (members + 1) / 2; }
};

// Consecutive pedigrees whose planes are built together, a block of block_chunks chunks at a time
// (their members' planes near kBlockPlaneBytes; a chunk of every member at least, 16 chunks at
// most), and the tasks of their pair loop: task t takes the runs of rows first_run[t] to
// first_run[t + 1] - 1, about kPairsPerTask pairs or more. A large pedigree's rows are split into
// tasks of about equal numbers of pairs; small pedigrees are taken whole, several to a task, so
// that a task pays for its hand-off. The split depends on the pedigrees only.
struct SnpPairSums::Section {
  struct Rows {
    const Group* group;
    int64_t first_row;
    int64_t end_row;
  };
  int32_t first_slot = 1;
  int64_t members = 0;
  int64_t block_chunks = 1;
  std::vector<Rows> runs;
  std::vector<std::size_t> first_run{0};

  int64_t tasks() const { return static_cast<int64_t>(first_run.size()) - 1; }
  // The planes of a group's first member in a block of `chunks` chunks.
  int64_t plane_offset(const Group& g, int64_t chunks) const {
    return (g.first_slot - first_slot) * chunks * kPlaneChunkWords;
  }
  void end_task() {
    if (first_run.back() != runs.size()) first_run.push_back(runs.size());
    filling = 0;
  }
  void add(const Group& g) {
    members += g.members;
    const int64_t pairs = g.pairs();
    if (pairs < kPairsPerTask) {
      // Whole, into the task being filled.
      runs.push_back({&g, 0, g.members});
      filling += pairs;
      if (filling >= kPairsPerTask) end_task();
      return;
    }
    // A task clears, sums and completes the entries of its own rows only (so each entry is written
    // by one thread), and integer sums do not depend on the split.
    end_task();
    const int64_t tasks = std::clamp<int64_t>(pairs / kPairsPerTask, 1, kMostPairTasks);
    int64_t from = 0;
    for (int64_t a = 0, t = 1; a < g.members; ++a)
      if (a + 1 == g.members || (t < tasks && (a + 1) * (a + 2) / 2 >= t * pairs / tasks)) {
        runs.push_back({&g, from, a + 1});
        end_task();
        from = a + 1;
        ++t;
      }
  }
  void finish() {
    end_task();
    block_chunks = std::clamp<int64_t>(kBlockPlaneBytes / (std::max<int64_t>(members, 1) * kPlaneChunkWords * 8), 1, 16);
  }

 private:
  int64_t filling = 0;  // pairs of the task being filled
};

bool SnpPairSums::prepare() {
  const SnpRange read = snps_read();
  const int64_t chunks = (read.count() + 64 * kChunkWords - 1) / (64 * kChunkWords);
  try {
    // Padded to whole chunks: a SNP past the last has weights 0.
    c_.assign(static_cast<std::size_t>(chunks * kChunkWords * 64), 0);
    het_.assign(c_.size(), 0);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("SNP KINSHIP PLANE", true);
    return false;
  }
  total_c_ = 0;
  total_het_ = 0;
  for (const int32_t l : read) {
    const double p = sd.snp_locus(l).allele1_frequency;
    const double homo = 4.0 * ((1.0 - p) * (1.0 - p) + p * p);
    const auto k = static_cast<std::size_t>(l - read.first);
    c_[k] = to_fixed(2.0 - homo);
    het_[k] = to_fixed(4.0 - homo);
    total_c_ += c_[k];
    total_het_ += het_[k];
  }
  return true;
}

void SnpPairSums::build_planes(const Columns& columns, const Section& section, int64_t first_chunk, int64_t chunks) {
  const SnpRange read = snps_read();
  const int64_t m = section.members;
  // The block's planes, a word of 64 SNPs of 32 members at a time. A task takes a group of 32
  // members of the section (across pedigrees) and also adds the weights of their missing SNPs.
  threads::parallel_for((m + 31) / 32, [&](int64_t group, int32_t) {
    const int64_t in_group = std::min<int64_t>(32, m - 32 * group);
    for (int64_t w = 0; w < chunks * kChunkWords; ++w) {
      const int64_t word = first_chunk * kChunkWords + w;
      // Row t: the 32 members' codes at SNP t (member k's L at bit 2k, its H at bit 2k + 1); a
      // SNP past the last reads as heterozygous, which sets no plane. Turned about the diagonal,
      // row 2k holds member k's L of the 64 SNPs and row 2k + 1 its H: code 2L + H is
      // homozygous when H = 0, homozygous for allele 2 when L = 1 and H = 0, missing when both are 1.
      uint64_t rows[64];
      for (int64_t t = 0; t < 64; ++t) {
        const int64_t l = read.first + 64 * word + t;
        rows[t] = l > columns.last ? ~snp_word_low_bits
                                   : column_window(columns.genotypes + (l - columns.first) * columns.column_bytes,
                                                   columns.column_bytes, section.first_slot - 1 + 32 * group);
      }
      transpose64(rows);
      for (int64_t k = 0; k < in_group; ++k) {
        const int64_t member = 32 * group + k;
        const auto slot = static_cast<std::size_t>(section.first_slot - 1 + member);
        const uint64_t low = rows[2 * k];
        const uint64_t high = rows[2 * k + 1];
        uint64_t* out = planes_.get() + (member * chunks + w / kChunkWords) * kPlaneChunkWords + w % kChunkWords;
        out[0] = ~high;
        out[kChunkWords] = low & ~high;
        out[2 * kChunkWords] = low & high;
        for (uint64_t bits = out[2 * kChunkWords]; bits != 0; bits &= bits - 1) {
          const auto l = static_cast<std::size_t>(64 * word + std::countr_zero(bits));
          missing_c_[slot] += c_[l];
          missing_het_[slot] += het_[l];
        }
      }
    }
  });
}

void SnpPairSums::add_chunks(const Section& section, int64_t first_chunk, int64_t chunks, int64_t all_chunks,
                             Kernel kernel) {
  const bool first_block = first_chunk == 0;
  const bool last_block = first_chunk + chunks == all_chunks;
  threads::parallel_for(section.tasks(), [&](int64_t t, int32_t) {
    for (std::size_t r = section.first_run[static_cast<std::size_t>(t)];
         r < section.first_run[static_cast<std::size_t>(t) + 1]; ++r) {
      const Section::Rows& rows = section.runs[r];
      const Group& g = *rows.group;
      const int64_t first = rows.first_row;
      const int64_t end = rows.end_row;
      if (first_block) {
        std::fill(g.numerator + first * (first + 1) / 2, g.numerator + end * (end + 1) / 2, 0);
        std::fill(g.denominator + first * (first + 1) / 2, g.denominator + end * (end + 1) / 2, 0);
      }
      run_kernel({planes_.get() + section.plane_offset(g, chunks), chunks, first_chunk, first, end, c_.data(),
                  het_.data(), g.numerator, g.denominator},
                 kernel);
      if (!last_block) continue;
      // Over the SNPs typed in both: the totals less each member's missing SNPs (the SNPs missing
      // in both were added back pair by pair).
      const int64_t* mc = missing_c_.data() + (g.first_slot - 1);
      const int64_t* mh = missing_het_.data() + (g.first_slot - 1);
      for (int64_t a = first; a < end; ++a) {
        for (int64_t b = 0; b <= a; ++b) {
          const int64_t k = a * (a + 1) / 2 + b;
          g.numerator[k] += total_c_ - mc[a] - mc[b];
          g.denominator[k] += total_het_ - mh[a] - mh[b];
        }
      }
    }
  });
}

bool SnpPairSums::sum_groups(const data_readers::SnpReplay& snps, std::span<const Group> groups, Kernel kernel) {
  const SnpRange read = snps_read();
  const int64_t chunk_snps = 64 * kChunkWords;
  const int64_t all_chunks = (read.count() + chunk_snps - 1) / chunk_snps;
  std::vector<Section> sections;
  for (const Group& g : groups) {
    if (sections.empty() || sections.back().members + g.members > kSectionMembers) {
      if (!sections.empty()) sections.back().finish();
      sections.emplace_back().first_slot = g.first_slot;
    }
    sections.back().add(g);
  }
  if (!sections.empty()) sections.back().finish();
  std::size_t plane_words = 0;
  std::size_t slots = 0;
  for (const Section& s : sections) {
    const int64_t chunks = std::min(s.block_chunks, std::max<int64_t>(all_chunks, 1));
    plane_words = std::max(plane_words, static_cast<std::size_t>(s.members * chunks * kPlaneChunkWords));
    slots = std::max(slots, static_cast<std::size_t>(s.first_slot - 1 + s.members));
  }
  try {
    // Every word of a block's planes is written before it is read, so they are not cleared.
    if (plane_words > plane_capacity_) {
      planes_.reset();
      planes_ = std::make_unique_for_overwrite<uint64_t[]>(plane_words);
      plane_capacity_ = plane_words;
    }
    missing_c_.assign(slots, 0);
    missing_het_.assign(slots, 0);
  } catch (const std::bad_alloc&) {
    plane_capacity_ = 0;
    report_out_of_memory("SNP KINSHIP PLANE", true);
    return false;
  }
  if (all_chunks == 0) {
    for (const Group& g : groups) {
      std::fill_n(g.numerator, g.pairs(), 0);
      std::fill_n(g.denominator, g.pairs(), 0);
    }
    return true;
  }
  // Each block of the pass, section by section, in runs of each section's own number of chunks.
  const auto add_block = [&](const Columns& columns) {
    const int64_t first_chunk = (columns.first - read.first) / chunk_snps;
    const int64_t chunks = (columns.last - columns.first) / chunk_snps + 1;
    for (const Section& s : sections)
      for (int64_t c = 0; c < chunks; c += s.block_chunks) {
        const int64_t run = std::min(s.block_chunks, chunks - c);
        build_planes(columns, s, first_chunk + c, run);
        add_chunks(s, first_chunk + c, run, all_chunks, kernel);
      }
  };
  // After a streamed read the blocks come from the file again, recoded as the whole read recodes
  // them (the SNPs a filter dropped too, as the held columns have them).
  const bool streamed = snps.streamed;
  const int64_t column_bytes =
      snp_column_bytes(streamed ? static_cast<int64_t>(sd.snp_slot_person.size()) : cfg.total_typed_at_snps);
  const int64_t block =
      chunk_snps * std::clamp<int64_t>(kBlockColumnBytes / (chunk_snps * std::max<int64_t>(column_bytes, 1)), 1, 16);
  // The blocks are read in turn with the work on them: the read is a small part of the pass.
  if (streamed)
    return data_readers::for_each_snp_block(
        snps, block, [&](const data_readers::SnpBlock& b) { add_block({b.first, b.last, b.column_bytes, b.genotypes}); },
        data_readers::SnpBlockColumns::every_snp);
  for (int64_t k = read.first; k <= read.last; k += block)
    add_block({k, std::min<int64_t>(read.last, k + block - 1), column_bytes, sd.snp_bit.ptr(1, k)});
  return true;
}

bool SnpPairSums::pair_kernel(int32_t first_slot, int32_t count, std::span<int64_t> numerator,
                              std::span<int64_t> denominator, Kernel kernel) {
  const Group g{first_slot, count, numerator.data(), denominator.data()};
  return sum_groups(data_readers::SnpReplay{}, {&g, 1}, kernel);
}

bool SnpPairSums::pedigree_sums(const data_readers::SnpReplay& snps) {
  pair_offset_.assign(static_cast<std::size_t>(cfg.pedigrees) + 1, 0);
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const int64_t n = sd.pedigree_twin_finish(p) - sd.pedigree_start(p) + 1;
    pair_offset_[static_cast<std::size_t>(p)] = pair_offset_[static_cast<std::size_t>(p) - 1] + n * (n + 1) / 2;
  }
  const auto all_pairs = static_cast<std::size_t>(pair_offset_.back());
  try {
    numerator_.reset();
    denominator_.reset();
    numerator_ = std::make_unique_for_overwrite<int64_t[]>(all_pairs);
    denominator_ = std::make_unique_for_overwrite<int64_t[]>(all_pairs);
    advise_huge_pages(numerator_.get(), all_pairs * sizeof(int64_t));
    advise_huge_pages(denominator_.get(), all_pairs * sizeof(int64_t));
  } catch (const std::bad_alloc&) {
    numerator_.reset();
    denominator_.reset();
    report_out_of_memory("SNP KINSHIP SUM", true);
    return false;
  }
  // The typed members of a pedigree, in order, hold consecutive slots: a slot is the rank of its
  // person among the typed persons.
  std::vector<Group> groups;
  std::vector<std::vector<int32_t>> typed(static_cast<std::size_t>(cfg.pedigrees));
  int32_t slot = 1;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    std::vector<int32_t>& members = typed[static_cast<std::size_t>(p) - 1];
    for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_twin_finish(p); ++i)
      if (sd.person(i).typed_at_snps == 1) members.push_back(i);
    const int64_t offset = pair_offset_[static_cast<std::size_t>(p) - 1];
    if (!members.empty())
      groups.push_back({slot, static_cast<int64_t>(members.size()), numerator_.get() + offset,
                        denominator_.get() + offset});
    slot += static_cast<int32_t>(members.size());
  }
  if (!sum_groups(snps, groups, Kernel::best)) return false;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const int32_t first = sd.pedigree_start(p);
    const int32_t last = sd.pedigree_twin_finish(p);
    const std::vector<int32_t>& members = typed[static_cast<std::size_t>(p) - 1];
    const std::size_t m = members.size();
    if (m == static_cast<std::size_t>(last - first + 1)) continue;
    int64_t* num = numerator_.get() + pair_offset_[static_cast<std::size_t>(p) - 1];
    int64_t* den = denominator_.get() + pair_offset_[static_cast<std::size_t>(p) - 1];
    // Some member is not typed: each typed pair moves from its place among the typed pairs to its
    // place in the table, the last first (a place in the table is never before its typed place),
    // and the pairs with a member not typed get 0 and 0.
    for (std::size_t a = m; a-- > 0;)
      for (std::size_t b = a + 1; b-- > 0;) {
        const std::size_t k = a * (a + 1) / 2 + b;
        const auto q = static_cast<std::size_t>(tools::locate_vector_index(members[a], members[b], first - 1) - 1);
        num[q] = num[k];
        den[q] = den[k];
      }
    for (int32_t i = first; i <= last; ++i)
      for (int32_t j = first; j <= i; ++j) {
        if (sd.person(i).typed_at_snps == 1 && sd.person(j).typed_at_snps == 1) continue;
        const auto q = static_cast<std::size_t>(tools::locate_vector_index(i, j, first - 1) - 1);
        num[q] = 0;
        den[q] = 0;
      }
  }
  return true;
}

double SnpPairSums::numerator(int32_t p, int64_t q) const {
  return from_fixed(numerator_[static_cast<std::size_t>(pair_offset_[static_cast<std::size_t>(p) - 1] + q - 1)]);
}
double SnpPairSums::denominator(int32_t p, int64_t q) const {
  return from_fixed(denominator_[static_cast<std::size_t>(pair_offset_[static_cast<std::size_t>(p) - 1] + q - 1)]);
}

}  // namespace parlix::dense_relatedness_option
