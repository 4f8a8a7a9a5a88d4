// Genotype elimination at one SNP over the nuclear families of every pedigree: each person starts
// with the ordered genotypes (maternal allele, paternal allele) its code allows, parental pairs
// that cannot explain all children of a family are discarded together with the children's
// genotypes that no surviving pair explains, and the passes over a pedigree's families repeat
// until nothing more goes. The survivors come back as codes: one ordered genotype is a phased
// code, the two heterozygous orders an unphased heterozygote, and a pedigree in which some person
// has nothing left is set missing throughout.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace parlix::fast_peel_option {

// The candidate table of one run, sized once for cfg.people persons. Candidates are kept as a
// 4-bit set per person, bit c standing for the ordered genotype of phased code c
// (c = 2 x maternal + paternal, alleles 0 and 1), so the set's bit order is the table order
// (1,1), (1,2), (2,1), (2,2).
class FastPeel {
 public:
  // Reads the persons' sexes and the families of the shared data; `autosomal` is true when every
  // SNP of the data set is autosomal (otherwise every SNP is X-linked).
  explicit FastPeel(bool autosomal);

  // code[p - 1] and phase[p - 1] of persons p = 1..people: the SNP genotype codes (unphased 0, 1,
  // 2 copies of allele 2 and 3 missing, or phased 2 x maternal + paternal) and the phase flags
  // (1 = phased), both rewritten in place.
  void fast_peel(std::span<int8_t> code, std::span<int8_t> phase);

 private:
  void initial_candidates(std::span<const int8_t> code, std::span<const int8_t> phase);
  // One pass over the families first..last; true when it discarded something.
  bool family_pass(int32_t first, int32_t last);
  void write_back(int32_t pedigree, std::span<int8_t> code, std::span<int8_t> phase) const;

  bool autosomal_;
  std::vector<uint8_t> candidates_;   // per person 1..people (entry 0 unused)
  std::vector<uint8_t> female_;       // per person: sex equals the female code
  std::vector<uint8_t> child_marks_;  // per child of the family in work
};

}  // namespace parlix::fast_peel_option
