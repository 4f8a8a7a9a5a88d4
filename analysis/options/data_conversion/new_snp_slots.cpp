/*
 * Builds the packed genotype and phase columns of a new SNP data set, one column per SNP and one
 * slot per typed person. pad_slots_of_dropped_persons copies binary data while opening missing
 * slots for persons who lost theirs; pack_text_genotypes encodes text genotypes at the loci chosen
 * by text_snp_loci. Both number slots in person order and update the phase flags in cfg, so
 * writers must run after them.
 */
#include "options/data_conversion/new_snp_slots.h"

#include <cstdlib>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/snp_range.h"
#include "host/core/structures.h"

namespace parlix::data_conversion {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// Code 3 means missing only while the phase bit is 0; with the bit set, the same code is the
// ordered genotype 2|2.
constexpr int missing_code = 3;

bool marked_typed(int32_t person) {
  if (cfg.all_typed_at_snps != 0) return true;
  return cfg.snps_typed_number != 0 &&
         sd.person(person).phenotype(cfg.snps_typed_number) == cfg.snps_typed_designator;
}

// packed.slots must be set before the call, as it determines the column lengths.
void allocate(PackedSnps& packed, int32_t first, int32_t last, bool with_phases) {
  packed.bits.allocate(Bounds(1, snp_column_bytes(packed.slots)), Bounds(first, last));
  packed.bits.fill(0);
  if (!with_phases) return;
  packed.phases.allocate(Bounds(1, snp_phase_column_bytes(packed.slots)), Bounds(first, last));
  packed.phases.fill(0);
}

}  // namespace

bool pad_slots_of_dropped_persons(PackedSnps& packed) {
  // The source slot of every marked person, 0 for one who lost it.
  FArray<int64_t, 1> slot_of(cfg.people);
  slot_of.fill(0);
  for (int64_t s = 1; s <= sd.snp_slot_person.size(); ++s) slot_of(sd.snp_slot_person(s)) = s;
  std::vector<int64_t> source;
  bool lost = false;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    if (!marked_typed(i)) continue;
    source.push_back(slot_of(i));
    lost = lost || slot_of(i) == 0;
  }
  // Nothing has been allocated in packed at this point, so the caller must not use it after a
  // false result.
  if (!lost) return false;

  const bool phased = cfg.all_unphased == 0 && cfg.all_phased == 1;
  const bool mixed = cfg.all_unphased == 0 && cfg.all_phased == 0;
  packed.slots = static_cast<int32_t>(source.size());
  const SnpRange range = snps_read();
  allocate(packed, range.first, range.last, phased || mixed);
  for (const int32_t k : range) {
    const uint8_t* column = sd.snp_bit.ptr(1, k);
    uint8_t* to = packed.bits.ptr(1, k);
    for (std::size_t t = 0; t < source.size(); ++t) {
      const int64_t slot = static_cast<int64_t>(t + 1);
      const int64_t from = source[t];
      set_snp_genotype_code(to, slot, from == 0 ? missing_code : snp_genotype_code(column, from));
      // Fully phased data set the bit for each slot that has a source, without reading the phase
      // array; only mixed data look it up.
      const bool phase = from != 0 && (phased || (mixed && snp_phase_bit(sd.snp_bit_phase.ptr(1, k), from)));
      if (phase) set_snp_phase_bit(packed.phases.ptr(1, k), slot, true);
    }
  }
  if (phased) cfg.all_phased = 0;
  return true;
}

std::vector<int32_t> text_snp_loci() {
  std::vector<int32_t> loci;
  for (int32_t i = 1; i <= cfg.loci; ++i) {
    const locus_type& l = sd.locus(i);
    if (l.snp != 0 && l.codominant != 0 && l.alleles >= 1 && l.alleles <= 2) loci.push_back(i);
  }
  return loci;
}

PackedSnps pack_text_genotypes(const std::vector<int32_t>& loci) {
  PackedSnps packed;
  // This count must use the same test as the packing loop below, or the slots would overrun the
  // allocated columns.
  for (int32_t i = 1; i <= cfg.people; ++i) packed.slots += sd.person(i).typed_at_snps == 1 ? 1 : 0;
  const int32_t n = static_cast<int32_t>(loci.size());
  allocate(packed, 1, n, true);
  bool ordered = false;
  bool unordered = false;
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t locus = loci[static_cast<std::size_t>(k - 1)];
    uint8_t* column = packed.bits.ptr(1, k);
    int64_t slot = 0;
    for (int32_t i = 1; i <= cfg.people; ++i) {
      if (sd.person(i).typed_at_snps != 1) continue;
      ++slot;
      const int32_t first = sd.genotype(1, i, locus);
      const int32_t second = sd.genotype(2, i, locus);
      if (first <= 0 || second == 0) {
        set_snp_genotype_code(column, slot, missing_code);
        unordered = true;
      } else if (second < 0) {
        // A negative second allele marks an ordered genotype. 1|2 is stored as 1, -2 and gives 0 +
        // 1 = 1, while 2|1 gives 2 + 0 = 2, so the order survives in the code.
        set_snp_genotype_code(column, slot, 2 * (first - 1) + (-second - 1));
        set_snp_phase_bit(packed.phases.ptr(1, k), slot, true);
        ordered = true;
      } else {
        // An unordered code counts the copies of allele 2: 1/1 gives 0, 1/2 gives 1 and 2/2 gives
        // 2.
        set_snp_genotype_code(column, slot, (first == 2 ? 1 : 0) + (second == 2 ? 1 : 0));
        unordered = true;
      }
    }
  }
  // Missing genotypes count as unordered, so one of them among ordered genotypes makes the data
  // mixed. With no typed person or no ordered genotype the data are unphased. The phase array is
  // kept only for the mixed case.
  cfg.all_phased = ordered && !unordered ? 1 : 0;
  cfg.all_unphased = ordered ? 0 : 1;
  if (cfg.all_phased == 1 || cfg.all_unphased == 1) packed.phases.deallocate();
  return packed;
}

}  // namespace parlix::data_conversion
