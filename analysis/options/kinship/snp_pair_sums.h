// The sums behind the global SNP kinship of a pair of persons: over the SNPs at which both have a
// genotype, the numerator sum of (matches - homo) and the denominator sum of het, where matches is
// the number of matching allele pairs of the two genotypes (allele_matches), homo =
// 4((1 - p)^2 + p^2) the matches expected of two unrelated persons at allele-1 frequency p, and
// het = 4 - homo.
//
// How they are computed: with a = code - 1 in {-1, 0, 1} at a typed SNP, matches - homo =
// 2 a_i a_j + c with c = 2 - homo. The SNPs read are taken in blocks of chunks of 64 kChunkWords
// SNPs, counted from the first SNP read.
// For a block, each typed member of a section (consecutive pedigrees whose planes take about
// 1 MB a chunk, or one larger pedigree) gets three bit planes over the block's SNPs, 64 SNPs a
// word: homozygous (a != 0), homozygous for allele 2 (a = 1) and missing, stored by chunks (the
// three planes of a chunk one after the other, words past the last SNP zero), so that every pair
// is formed on one chunk while the chunks of all members of its pedigree stay in cache; the
// planes of one block of one section at a time are held, never those of every SNP. The planes
// of a section are built together, 32 members at a time across its pedigrees, and its pairs
// are summed in tasks of whole small pedigrees or of rows of a large one. Then
// sum a_i a_j = popcount(H_i & H_j) - 2 popcount(H_i & H_j & (D_i ^ D_j)), and the weighted sums
// over the SNPs typed in both are the totals less each person's missing SNPs plus the SNPs missing
// in both. The weights c and het are held as integers in units of 2^-36, so every sum is exact
// and a pair that shares no informative SNP has a denominator of exactly 0; each weight differs
// from its real value by less than 2^-37.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "input/snp_replay.h"

namespace parlix::dense_relatedness_option {

// Number of matching allele pairs of two genotype codes (0, 1, 2 copies of allele 2; 3 missing):
// g1 g2 + (2 - g1)(2 - g2), or -1 when either code is missing. 0 marks opposite homozygotes.
inline constexpr int32_t allele_matches[4][4] = {{4, 2, 0, -1}, {2, 2, 2, -1}, {0, 2, 4, -1}, {-1, -1, -1, -1}};

// Words of one plane in a chunk (SNP 64w + t + 1 at bit t of word w), and words of a chunk's
// three planes: homozygous (code 0 or 2), homozygous for allele 2 (code 2), missing (code 3).
inline constexpr int64_t kChunkWords = 16;
inline constexpr int64_t kPlaneChunkWords = 3 * kChunkWords;

// The per-SNP weights of the run (from the SNP allele frequencies) and the pair sums of every
// pedigree, read from the unphased SNP columns: the held columns (sd.snp_bit) or, after a streamed
// read, the blocks the file is read again in. The planes and the pair loop run on the run's
// threads; the sums are integers, the same for any number of threads and any block size.
class SnpPairSums {
 public:
  // The weights of the SNPs read. False, after the out-of-memory message, when they do not fit in
  // memory.
  [[nodiscard]] bool prepare();

  // The sums of every pair of every pedigree, in one pass over the SNPs read. Pedigree p's pairs
  // are packed like its kinship table: pair (i, j) at q = locate_vector_index(i, j,
  // pedigree_start(p) - 1), read by numerator(p, q) and denominator(p, q). A pair with a member not
  // typed at SNPs gets 0 and 0. After a streamed read the columns are read again as `snps` (the
  // read's replay record) makes them. False, after the message, when memory or the SNP data file
  // fails.
  [[nodiscard]] bool pedigree_sums(const data_readers::SnpReplay& snps);
  double numerator(int32_t p, int64_t q) const;
  double denominator(int32_t p, int64_t q) const;

  // The instructions of the pair loop: the best the processor has (512-bit vector population
  // counts, else the scalar instruction), or the portable loop.
  enum class Kernel { best, portable };

  // The integer core of pedigree_sums for the `count` consecutive slots from first_slot of the held
  // columns: for every pair a >= b of them (0-based), at k = a(a + 1)/2 + b, the numerator and
  // denominator in units of 2^-36. The first count(count + 1)/2 entries of each span are
  // overwritten; what they held does not matter. False, after the out-of-memory message, when the
  // planes do not fit in memory.
  [[nodiscard]] bool pair_kernel(int32_t first_slot, int32_t count, std::span<int64_t> numerator,
                                 std::span<int64_t> denominator, Kernel kernel = Kernel::best);

 private:
  // The typed members of one pedigree and where their sums go, and consecutive pedigrees whose
  // planes are built together with the tasks of their pair loop.
  struct Group;
  struct Section;
  // The recoded columns of SNPs first..last side by side, column_bytes apart.
  struct Columns {
    int64_t first = 0;
    int64_t last = 0;
    int64_t column_bytes = 0;
    const uint8_t* genotypes = nullptr;
  };
  [[nodiscard]] bool sum_groups(const data_readers::SnpReplay& snps, std::span<const Group> groups, Kernel kernel);
  void build_planes(const Columns& columns, const Section& section, int64_t first_chunk, int64_t chunks);
  void add_chunks(const Section& section, int64_t first_chunk, int64_t chunks, int64_t all_chunks, Kernel kernel);

  std::vector<int64_t> c_;    // per SNP read, fixed point
  std::vector<int64_t> het_;  // per SNP read, fixed point
  int64_t total_c_ = 0;
  int64_t total_het_ = 0;
  // Working arrays of the pass: one block's planes and, per slot, the weights of its missing SNPs.
  std::unique_ptr<uint64_t[]> planes_;
  std::size_t plane_capacity_ = 0;
  std::vector<int64_t> missing_c_;
  std::vector<int64_t> missing_het_;
  // The two sums of every pair of every pedigree, pedigree p's from pair_offset_[p - 1].
  std::unique_ptr<int64_t[]> numerator_;
  std::unique_ptr<int64_t[]> denominator_;
  std::vector<int64_t> pair_offset_;
};

}  // namespace parlix::dense_relatedness_option
