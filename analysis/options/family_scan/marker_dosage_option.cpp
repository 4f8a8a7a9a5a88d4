/*
 * Reads one SNP's genotypes from packed binary or text data into scores, codes and counts. Both
 * public fetches go through fetch_scores, which resets the outputs, decides whether missing
 * genotypes are filled in, and hands over to the reader for the data format. FillInDrawer walks
 * the same missing genotypes in the same person order without producing scores, so the random
 * stream advances just as a filling fetch would advance it.
 */
#include "options/family_scan/marker_dosage_option.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "support/snp_fill_ins.h"

namespace parlix::marker_dosage_option {
namespace {

// Only the mother's name decides; the father is not consulted.
bool is_founder(const person_type& who) { return who.mother_name.is_blank(); }
bool is_male(const person_type& who) { return who.sex == cfg.male; }

// The number of SNPs of the run: of the binary SNP files, else the loci of the definition file.
int32_t run_snps() { return cfg.snp_binary_files != 0 ? cfg.binary_snps : cfg.loci; }

// Score of an observed code 0, 1, 2 (copies of allele 2).
void store_observed(int32_t i, int copies, FArray<double, 1>& score, FArray<int32_t, 1>& code,
                    GenotypeCounts& counts) {
  // Two copies give score and code +1 and raise counts[2]: the counts are indexed by copies, not
  // by score.
  score(i) = static_cast<double>(copies - 1);
  code(i) = copies - 1;
  ++counts[static_cast<std::size_t>(copies)];
}

// The SNP's fill-ins during one fetch, and where their draws come from; none when the fetch leaves
// missing genotypes at 2.0.
struct Filling {
  // Null in a founders' fetch; store_missing dereferences it only when `fill_ins` is engaged.
  rng_draws::WichmannHill* stream;
  std::optional<analysis_support::SnpFillIns> fill_ins;
};

// A missing genotype: code 2 and counted; when the fetch fills in, its score is the run's fill-in
// (drawn at the SNP's first such fetch, read back at every later one).
void store_missing(Filling& filling, const SnpAlleleModel& m, int32_t i, FArray<double, 1>& score,
                   FArray<int32_t, 1>& code, GenotypeCounts& counts) {
  // The code stays 2 even when the score is filled in, so whoever reads the codes can still tell
  // observed genotypes from drawn ones.
  code(i) = 2;
  ++counts[3];
  if (filling.fill_ins)
    score(i) = filling.fill_ins->next(*filling.stream, m.chromosome_type, is_male(sd.person(i)), m.allele1_frequency);
}

void fetch_binary(Filling& filling, int32_t founders_only, int32_t snp, const SnpAlleleModel& m,
                  FArray<double, 1>& score, FArray<int32_t, 1>& code, GenotypeCounts& counts) {
  const uint8_t* column = sd.snp_bit.ptr(1, snp);
  int64_t slot = 0;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const person_type& who = sd.person(i);
    if (who.typed_at_snps != 1) continue;
    // Counted before the founder test, since non-founders occupy slots too; skipping them here
    // would shift every later person onto a wrong genotype.
    ++slot;
    if (founders_only == 1 && !is_founder(who)) continue;
    const int c = snp_byte_codes[column[(slot - 1) >> 2]][static_cast<std::size_t>((slot - 1) & 3)];
    if (c == 3)
      store_missing(filling, m, i, score, code, counts);
    else
      store_observed(i, c, score, code, counts);
  }
}

void fetch_text(Filling& filling, int32_t founders_only, int32_t locus, const SnpAlleleModel& m,
                FArray<double, 1>& score, FArray<int32_t, 1>& code, GenotypeCounts& counts) {
  for (int32_t i = 1; i <= cfg.people; ++i) {
    if (founders_only == 1 && !is_founder(sd.person(i))) continue;
    // Sums 2, 3, 4 become 0, 1, 2 copies of allele 2. Any other nonzero sum is neither scored nor
    // counted and keeps the initial 2.0.
    const int s = text_allele_sum(i, locus);
    if (s == 0)
      store_missing(filling, m, i, score, code, counts);
    else if (s >= 2 && s <= 4)
      store_observed(i, s - 2, score, code, counts);
  }
}

void fetch_scores(rng_draws::WichmannHill* stream, int32_t founders_only, int32_t snp, FArray<double, 1>& score,
                  GenotypeCounts& counts, FArray<int32_t, 1>* code) {
  // The readers pass over persons without writing, so these initial values are what untyped
  // persons and excluded non-founders end up with.
  score.fill(2.0);
  counts = {0, 0, 0, 0};
  FArray<int32_t, 1> own;
  FArray<int32_t, 1>& work = code != nullptr ? *code : own;
  // A caller's code array is reallocated only when its size is wrong, so it can be reused from SNP
  // to SNP.
  if (!work.allocated() || work.size() != cfg.people) work.allocate(cfg.people);
  work.fill(2);
  const SnpAlleleModel m = snp_allele_model(snp);
  Filling filling{stream, std::nullopt};
  if (founders_only == 0) filling.fill_ins.emplace(snp, run_snps());
  if (cfg.snp_binary_files != 0)
    fetch_binary(filling, founders_only, snp, m, score, work, counts);
  else
    fetch_text(filling, founders_only, snp, m, score, work, counts);
}

}  // namespace

int text_allele_sum(int32_t person, int32_t locus) {
  const int32_t a1 = sd.genotype(1, person, locus);
  if (a1 == 0) return 0;
  // Alleles 1 and -2 give 3, a heterozygote, like 1 and 2.
  if (a1 > 0) return a1 + std::abs(sd.genotype(2, person, locus));
  const locus_type& l = sd.locus(locus);
  return l.genotype_allele(1, -a1) + l.genotype_allele(2, -a1);
}

SnpAlleleModel snp_allele_model(int32_t snp) {
  if (cfg.snp_binary_files != 0) {
    const snp_locus_type& s = sd.snp_locus(snp);
    return {s.allele1_frequency, s.chromosome_type.view()[0]};
  }
  const locus_type& l = sd.locus(snp);
  return {l.frequency(1, 1), l.chromosome_type.view()[0]};
}

void fetch_real_snp_genotypes(rng_draws::WichmannHill& stream, int32_t founders_only, int32_t snp,
                              FArray<double, 1>& score, GenotypeCounts& counts, FArray<int32_t, 1>* code) {
  fetch_scores(&stream, founders_only, snp, score, counts, code);
}

FillInDrawer::FillInDrawer() {
  if (cfg.snp_binary_files == 0) return;
  for (int32_t i = 1; i <= cfg.people; ++i)
    if (sd.person(i).typed_at_snps == 1) person_of_slot_.push_back(i);
}

// The values returned by next() are dropped here; the calls matter for the draws they take from
// `stream` and for the fill-ins that later fetches read back. Chromosome type, sex and frequency
// must therefore be passed exactly as store_missing passes them.
void FillInDrawer::draw(rng_draws::WichmannHill& stream, int32_t snp) const {
  analysis_support::SnpFillIns fill_ins(snp, run_snps());
  const SnpAlleleModel m = snp_allele_model(snp);
  const auto fill = [&](int32_t i) {
    fill_ins.next(stream, m.chromosome_type, is_male(sd.person(i)), m.allele1_frequency);
  };
  if (cfg.snp_binary_files == 0) {
    for (int32_t i = 1; i <= cfg.people; ++i)
      if (text_allele_sum(i, snp) == 0) fill(i);
    return;
  }
  // The missing slots in slot order, which is person order; padding slots read as code 0.
  const uint8_t* column = sd.snp_bit.ptr(1, snp);
  const auto bytes = static_cast<std::size_t>(sd.snp_bit.size(1));
  const std::size_t slots = person_of_slot_.size();
  // Takes 32 slots at a time, as each takes two bits of a 64-bit word. The last word may be short:
  // copying only the remaining bytes avoids reading past the column, and the zeroed rest is not
  // missing.
  for (std::size_t w = 0; 8 * w < bytes; ++w) {
    uint64_t x = 0;
    std::memcpy(&x, column + 8 * w, std::min<std::size_t>(8, bytes - 8 * w));
    // Each missing slot has one mask bit, and `missing - 1` clears the lowest one, so slots come
    // in ascending order.
    for (uint64_t missing = snp_code_masks(x).code[3]; missing != 0; missing &= missing - 1) {
      // Bit 6 of word 1 is slot 32 + 3 = 35 counted from 0, the 36th typed person.
      const std::size_t s = 32 * w + static_cast<std::size_t>(std::countr_zero(missing)) / 2;
      // Slots only ascend, so nothing after the first one beyond the typed persons can belong to
      // anyone.
      if (s >= slots) return;
      fill(person_of_slot_[s]);
    }
  }
}

void fetch_founder_snp_genotypes(int32_t snp, FArray<double, 1>& score, GenotypeCounts& counts) {
  fetch_scores(nullptr, 1, snp, score, counts, nullptr);
}

}  // namespace parlix::marker_dosage_option
