// The binary SNP data checked against the pedigree file as they are read.
//
// The data file gives each typed person a slot by rank among the typed persons of the pedigree
// file, so a pedigree file reordered or edited after the data file was written hands persons the
// genotypes of others without changing the size of a block. Parents and children then disagree:
// a typed parent and child are opposite homozygotes (one 0, the other 2 copies of allele 2) only
// through genotyping errors, while two unrelated persons are so at a SNP of allele frequency p
// with chance 2p^2(1 - p)^2, 1 in 8 at p = 1/2 and several in a hundred over common SNPs. Members
// of an MZ twin set likewise differ only through errors.
//
// A pair (or twin set) disagrees when its count lies far above what an error rate of 1 in 100
// compared SNPs gives: the binomial chance of that count or more at that rate is below 1E-6.
// Many disagreeing parent-child pairs mean that the slots are out of step with the pedigree file
// (the run stops); a few mean a sample swap or a wrong parent (a warning names them, and names the
// reordering of the pedigree file as the likely cause when they lie in more than two pedigrees).
// The disagreeing pairs are many when they are more than a twentieth of the pairs compared and the
// pairs of no two persons hold them all (a swap of two samples breaks only those two persons'
// pairs). With few SNPs a pair out of step rarely passes that bound alone, so all pairs' counts
// are also judged together: the run stops when the pairs that are opposite homozygotes at one SNP
// or more exceed, by more than a tenth of the pairs compared, what the error rate of 1 in 100
// gives, with a chance below 1E-6 (a Chernoff bound on the count of such pairs). When neither
// rule could stop a study whose pairs were all unrelated persons (opposite homozygotes at 5 in 100
// SNPs), too few SNPs or pairs were compared, and a note says so. Twin sets that disagree are
// named in a warning.
//
// A pair is compared at a SNP only where parent and child share the SNP by descent: at autosomal
// and pseudo-autosomal SNPs every pair; at X-linked and mitochondrial SNPs a mother and her child;
// at Y-linked SNPs a father and his son. A son has no X from his father; a daughter has her
// father's, but the check leaves fathers out at X all the same, as a father's X coded in his data
// from both of his alleles (the pseudo-autosomal part, or a writer that simulates two) would set
// daughters against him. The check reads the columns as the recoding leaves them and before any
// fill-in, at the SNPs that are analysed among every step-th SNP of the range read, the step
// keeping them to at most max_checked_snps: enough to tell unrelated persons from relatives with
// certainty, at a cost that does not grow with the number of SNPs. It packs 64 SNPs at a time into
// a word per person of each homozygote and of the typed SNPs (a transpose of the columns' words, 32
// slots by 64 SNPs at a time), and counts a pair's opposite homozygotes by the population count of
// two words.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace parlix::data_readers {

inline constexpr int64_t max_checked_snps = 512;

// How the slots of a column are coded: all unphased, all phased, or as the phase bits say.
enum class SlotCoding { unphased, phased, mixed };

// The parent-child pairs that share a SNP by descent, by its chromosome.
enum class Descent : uint8_t { every_pair, mother_child, father_son };

// Of a SNP's chromosome label and chromosome type: mother and child at X-linked SNPs (type "X")
// and at mitochondrial ones (labels MT, M and 26), father and son at Y-linked ones (Y and 24; the
// labels upper-cased, blanks and a leading CHR removed), every pair at the others (autosomal and
// pseudo-autosomal XY SNPs).
Descent snp_descent(std::string_view chromosome, std::string_view chromosome_type);

// The relatives compared, by their 0-based slots.
struct SnpRelatives {
  struct Pair {
    int32_t parent = 0;  // persons
    int32_t child = 0;
    int32_t parent_slot = 0;
    int32_t child_slot = 0;
    uint8_t descents = 0;  // bit d set: compared at SNPs of Descent d
  };
  struct TwinSet {
    std::vector<int32_t> persons;  // the typed members, in the chain's order
    std::vector<int32_t> slots;
  };
  std::vector<Pair> pairs;         // each typed parent with each typed child, child by child
  std::vector<TwinSet> twin_sets;  // MZ sets with two or more typed members
  bool empty() const { return pairs.empty() && twin_sets.empty(); }
};

// The relatives among the typed persons, slot s + 1 holding slot_person[s], from the parents
// (sd.father, sd.mother), the sexes and the MZ twin chains (sd.next_twin) of the pedigree file.
SnpRelatives snp_relatives(std::span<const int32_t> slot_person);

// What the check has seen: per pair the SNPs at which both are typed and, of those, the SNPs at
// which they are opposite homozygotes; per twin set the SNPs at which two or more members are
// typed and, of those, the SNPs at which such members differ. SNPs are added one at a time and
// compared 64 at a time; tallies of parts of the SNPs, each flushed, add up.
class RelativeTally {
 public:
  struct Counts {
    int32_t compared = 0;
    int32_t found = 0;
  };
  std::vector<Counts> pairs;
  std::vector<Counts> sets;

  RelativeTally(const SnpRelatives& relatives, int64_t slots);
  // One SNP: its column of memory codes and, for mixed data, its phase bits, and the frequency of
  // allele 1 there.
  void add_snp(const uint8_t* genotypes, const uint8_t* phases, SlotCoding coding, Descent descent,
               double frequency);
  // Compares the SNPs added since the last flush.
  void flush();
  void add(const RelativeTally& other);
  // The share of the SNPs added at which two unrelated persons are opposite homozygotes, 2p^2(1-p)^2
  // on average; 0 when none was added.
  double unrelated_rate() const;

 private:
  const SnpRelatives* relatives_;
  int64_t slots_;
  int64_t words_;  // of a column, 32 slots each
  SlotCoding coding_ = SlotCoding::unphased;  // of the rows: mixed data are stored unphased
  // Of each word of the columns and each pending SNP (the i-th since the last flush), the word:
  // 64 rows of a bit matrix per word, which the flush transposes into two rows per slot.
  std::vector<uint64_t> rows_;
  // Per slot, the pending SNPs at which it is typed, and homozygous for allele 1 and for allele 2.
  std::vector<uint64_t> typed_;
  std::vector<uint64_t> allele1_;
  std::vector<uint64_t> allele2_;
  std::array<uint64_t, 3> descent_{};  // the pending SNPs of each Descent
  int pending_ = 0;
  // The SNPs added, and the sum of their 2p^2(1-p)^2 in units of 2^-32 (an integer, so that the
  // sum is the same whatever parts of the SNPs are tallied apart).
  int64_t snps_ = 0;
  int64_t unrelated_ = 0;
};

// Whether SNP k of the range first..last is one the check uses, given that it is analysed: every
// step-th SNP of the range, the step keeping them to at most max_checked_snps.
bool checked_snp(int64_t k, int64_t first, int64_t last);

// Whether `count` of `compared` SNPs lies far above what genotyping errors give (see above).
bool far_beyond_errors(int32_t count, int32_t compared);

// Writes the warnings about a few disagreeing parent-child pairs and about disagreeing twin sets,
// and the note when too few SNPs or pairs were compared to tell a pedigree file out of step. When
// the pairs' counts show the slots out of step it writes the error instead (naming the data file
// and the pedigree file, the counts and the first pair that shows it) and returns false.
bool report_relatives(const SnpRelatives& relatives, const RelativeTally& tally);

}  // namespace parlix::data_readers
