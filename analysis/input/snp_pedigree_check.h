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
// (the run stops); a few mean a sample swap or a wrong parent (a warning names them). The
// disagreeing pairs are many when they are more than a twentieth of the pairs compared and the
// pairs of no two persons hold them all (a swap of two samples breaks only those two persons'
// pairs). Twin sets that disagree are named in a warning.
//
// The check reads the columns as the recoding leaves them and before any fill-in, at the
// autosomal SNPs (chromosome types "A" and "Z") that are analysed among every step-th SNP of the
// range read, the step keeping them to at most max_checked_snps: enough to tell unrelated persons
// from relatives with certainty, at a cost that does not grow with the number of SNPs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace parlix::data_readers {

inline constexpr int64_t max_checked_snps = 2048;

// How the slots of a column are coded: all unphased, all phased, or as the phase bits say.
enum class SlotCoding { unphased, phased, mixed };

// The relatives compared, by their 0-based slots.
struct SnpRelatives {
  struct Pair {
    int32_t parent = 0;  // persons
    int32_t child = 0;
    int32_t parent_slot = 0;
    int32_t child_slot = 0;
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
// (sd.father, sd.mother) and the MZ twin chains (sd.next_twin) of the pedigree file.
SnpRelatives snp_relatives(std::span<const int32_t> slot_person);

// What the check has seen: per pair the SNPs at which both are typed and, of those, the SNPs at
// which they are opposite homozygotes; per twin set the SNPs at which two or more members are
// typed and, of those, the SNPs at which such members differ. Tallies of parts of the SNPs add up.
struct RelativeTally {
  struct Counts {
    int32_t compared = 0;
    int32_t found = 0;
  };
  std::vector<Counts> pairs;
  std::vector<Counts> sets;
  explicit RelativeTally(const SnpRelatives& relatives);
  void add(const RelativeTally& other);
};

// Whether SNP k of the range first..last is one the check uses, given that it is analysed and
// autosomal: every step-th SNP of the range, the step keeping them to at most max_checked_snps.
bool checked_snp(int64_t k, int64_t first, int64_t last);

// Adds one SNP: its column of memory codes and, for mixed data, its phase bits.
void tally_relatives(const SnpRelatives& relatives, const uint8_t* genotypes, const uint8_t* phases, SlotCoding coding,
                     RelativeTally& tally);

// Whether `count` of `compared` SNPs lies far above what genotyping errors give (see above).
bool far_beyond_errors(int32_t count, int32_t compared);

// Writes the warnings about a few disagreeing parent-child pairs and about disagreeing twin sets.
// When the disagreeing pairs are many it writes the error instead (naming the data file and the
// pedigree file, the count and the first such pair) and returns false.
bool report_relatives(const SnpRelatives& relatives, const RelativeTally& tally);

}  // namespace parlix::data_readers
