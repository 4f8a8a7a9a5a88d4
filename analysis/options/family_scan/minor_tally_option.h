// Copies of a SNP's minor allele per quantitative trait, over the persons whose value of that
// trait enters the null model of the pedigree GWAS.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/core/farray.h"

namespace parlix::minor_tally_option {

// count[j - 1] (every entry of `count` is zeroed first) sums, over the pedigrees and the
// positions whose trait_missing(j, position) of the pedigree's summary is false, the copies of
// the minor allele carried by the person |perm_proband(position)| as its code (1..people) of
// fetch_real_snp_genotypes says: 1 for a heterozygote; 2 for the minor homozygote (1 for a male
// at an "X" SNP, nothing at a SNP that is neither "A", "Z" nor "X"). The minor allele is allele 2
// when the frequency of allele 1 exceeds 0.5, else allele 1. Needs the per-pedigree score set-up.
void count_minor_alleles(int32_t snp, const FArray<int32_t, 1>& code, std::span<int32_t> count);

// The same counts of binary SNPs straight from the SNP's packed column: per trait, the slots whose
// person enters (and the males among them) are bit masks made once, and a SNP's counts are
// population counts of its genotype classes within them. Made after the per-pedigree score
// set-up; usable() is false (count_minor_alleles is then the way) without binary SNP data or when
// a person would enter a trait's count twice.
class MinorAlleleTally {
 public:
  MinorAlleleTally();
  bool usable() const { return usable_; }
  // count[j - 1] as count_minor_alleles gives it.
  void count(int32_t snp, std::span<int32_t> count) const;

 private:
  bool usable_ = false;
  std::size_t traits_ = 0;
  std::size_t words_ = 0;               // 64-bit words of a column (32 slots each)
  std::vector<uint64_t> entering_;      // per trait, words_ words: the low bit of each slot that enters
  std::vector<uint64_t> males_;         // words_ words: the males' slots
};

}  // namespace parlix::minor_tally_option
