/*
 * Counts, per trait, the copies of a SNP's minor allele among the persons whose trait value is
 * present. count_minor_alleles does it person by person from the codes of an earlier fetch.
 * MinorAlleleTally instead builds bit masks once, from the pedigrees and trait data, and then
 * counts each SNP straight from its packed column, 32 genotypes at a time. The masks follow the
 * column's slot layout and must be rebuilt if typing, sex or missing traits change.
 */
#include "options/family_scan/minor_tally_option.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "options/family_scan/marker_dosage_option.h"

namespace parlix::minor_tally_option {

void count_minor_alleles(int32_t snp, const FArray<int32_t, 1>& code, std::span<int32_t> count) {
  const marker_dosage_option::SnpAlleleModel m = marker_dosage_option::snp_allele_model(snp);
  // With allele-1 frequency 0.7 allele 2 is the minor one, so its homozygote, code 1, counts; at
  // exactly 0.5 allele 1 is taken.
  const int32_t minor_homozygote = m.allele1_frequency > 0.5 ? 1 : -1;
  const bool x_linked = m.chromosome_type == 'X';
  const bool autosomal = m.chromosome_type == 'A' || m.chromosome_type == 'Z';
  std::fill(count.begin(), count.end(), 0);
  for (int32_t j = 1; j <= cfg.quantitative_traits; ++j) {
    int32_t& c = count[static_cast<std::size_t>(j - 1)];
    for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
      const FArray<bool, 2>& missing = sd.pedigree_summary(k).trait_missing;
      for (int32_t l = sd.pedigree_start(k); l <= sd.pedigree_twin_finish(k); ++l) {
        // `missing` is indexed by the position l in pedigree order, whereas `code` is indexed by
        // the person found there.
        if (missing(j, l)) continue;
        const int32_t i = std::abs(sd.perm_proband(l));
        if (code(i) == 0) {
          c += 1;
        } else if (code(i) == minor_homozygote) {
          // A male has a single X, so his homozygous code stands for one copy. On other chromosome
          // types homozygotes add nothing, though heterozygotes still add 1.
          if (autosomal || (x_linked && !(sd.person(i).sex == cfg.male)))
            c += 2;
          else if (x_linked)
            c += 1;
        }
      }
    }
  }
}

MinorAlleleTally::MinorAlleleTally() {
  if (cfg.snp_binary_files == 0) return;
  const int32_t traits = cfg.quantitative_traits;
  std::vector<int64_t> slot(static_cast<std::size_t>(cfg.people) + 1, 0);  // 0: not typed
  int64_t slots = 0;
  for (int32_t i = 1; i <= cfg.people; ++i)
    if (sd.person(i).typed_at_snps == 1) slot[static_cast<std::size_t>(i)] = ++slots;
  // Rounded up: 33 typed persons need two words.
  words_ = static_cast<std::size_t>((slots + 31) / 32);
  traits_ = static_cast<std::size_t>(std::max(traits, 0));
  entering_.assign(traits_ * words_, 0);
  males_.assign(words_, 0);
  // Marks the lower bit of a slot's pair, where the code masks have theirs: slot 34 is bit 2 of
  // word 1.
  const auto bit = [](int64_t s) { return uint64_t{1} << (2 * ((s - 1) % 32)); };
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const int64_t s = slot[static_cast<std::size_t>(i)];
    if (s > 0 && sd.person(i).sex == cfg.male) males_[static_cast<std::size_t>((s - 1) / 32)] |= bit(s);
  }
  for (int32_t j = 1; j <= traits; ++j) {
    uint64_t* entering = entering_.data() + static_cast<std::size_t>(j - 1) * words_;
    for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
      const FArray<bool, 2>& missing = sd.pedigree_summary(k).trait_missing;
      for (int32_t l = sd.pedigree_start(k); l <= sd.pedigree_twin_finish(k); ++l) {
        if (missing(j, l)) continue;
        const int64_t s = slot[static_cast<std::size_t>(std::abs(sd.perm_proband(l)))];
        if (s == 0) continue;
        uint64_t& w = entering[(s - 1) / 32];
        // A mask holds a person once per trait, whereas count_minor_alleles would count a repeated
        // person each time. Returning here leaves `usable_` unset, and the half-built masks must
        // not be used.
        if ((w & bit(s)) != 0) return;  // entering twice: not a mask
        w |= bit(s);
      }
    }
  }
  // Reached only with binary data and complete masks; count() relies on both.
  usable_ = true;
}

void MinorAlleleTally::count(int32_t snp, std::span<int32_t> count) const {
  const marker_dosage_option::SnpAlleleModel m = marker_dosage_option::snp_allele_model(snp);
  // Memory codes 0, 1, 2 are 0, 1, 2 copies of allele 2.
  const int minor_homozygote = m.allele1_frequency > 0.5 ? 2 : 0;
  const bool x_linked = m.chromosome_type == 'X';
  const bool autosomal = m.chromosome_type == 'A' || m.chromosome_type == 'Z';
  const uint8_t* column = sd.snp_bit.ptr(1, snp);
  const auto bytes = static_cast<std::size_t>(sd.snp_bit.size(1));
  std::fill(count.begin(), count.end(), 0);
  for (std::size_t w = 0; w < words_; ++w) {
    uint64_t x = 0;
    std::memcpy(&x, column + 8 * w, std::min<std::size_t>(8, bytes - 8 * w));
    const SnpCodeMasks codes = snp_code_masks(x);
    const uint64_t heterozygous = codes.code[1];
    const uint64_t minor = codes.code[minor_homozygote];
    for (std::size_t j = 0; j < traits_; ++j) {
      // Also removes the padding slots, which read as code 0 and would otherwise pass for allele-1
      // homozygotes.
      const uint64_t entering = entering_[j * words_ + w];
      int32_t c = std::popcount(heterozygous & entering);
      if (autosomal) {
        c += 2 * std::popcount(minor & entering);
      } else if (x_linked) {
        // Three non-male and two male minor homozygotes give 2 * 3 + 2 = 8 copies.
        c += 2 * std::popcount(minor & entering & ~males_[w]) + std::popcount(minor & entering & males_[w]);
      }
      count[j] += c;
    }
  }
}

}  // namespace parlix::minor_tally_option
