/*
 * Removes from the packed SNP arrays the slots of persons no longer marked as typed. The slots are
 * split into kept and dropped ones, new arrays are allocated, the missing counts are corrected
 * from the old arrays, and the kept slots are gathered. The genotype and phase arrays, the slot
 * persons and the slot count are then replaced together, since they must describe the same slots.
 */
#include "host/input_data/snp_slot_compaction.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/option_rules.h"
#include "host/core/snp_packing.h"
#include "host/core/snp_range.h"
#include "host/core/structures.h"
#include "host/input_data/person_removal.h"
#include "host/input_data/snp_slot_gather.h"

namespace parlix::input_data {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// The field (L + 2H) of slot s (1-based) of a column.
unsigned pair_of(const uint8_t* column, int64_t s) { return (column[(s - 1) >> 2] >> (2 * ((s - 1) & 3))) & 3u; }

// Lowers the missing count of each SNP still analysed by the dropped slots holding an unphased 3.
void uncount_dropped_missing(const std::vector<int64_t>& dropped, bool mixed) {
  if (cfg.all_unphased == 0 && cfg.all_phased == 1) return;  // phased codes are never missing
  for (const int32_t k : snps_read()) {
    snp_locus_type& snp = sd.snp_locus(k);
    if (snp.excluded != 0) continue;
    // Within mixed data a pair of 3 counts as missing only where the phase bit of the slot is
    // clear.
    const uint8_t* column = sd.snp_bit.ptr(1, k);
    for (const int64_t s : dropped)
      if (pair_of(column, s) == 3u && !(mixed && snp_phase_bit(sd.snp_bit_phase.ptr(1, k), s)))
        --snp.genotype_count(4);
  }
}

}  // namespace

void compact_snp_slots() {
  if (!sd.snp_bit.allocated() || !sd.snp_slot_person.allocated()) return;
  const int64_t n = sd.snp_slot_person.size();
  std::vector<int64_t> kept;
  std::vector<int64_t> dropped;
  // Both lists are in ascending order, so the kept slots keep their relative order.
  for (int64_t s = 1; s <= n; ++s) (sd.person(sd.snp_slot_person(s)).typed_at_snps == 1 ? kept : dropped).push_back(s);
  if (dropped.empty()) return;

  const bool mixed = cfg.all_phased != 1 && cfg.all_unphased != 1;
  const int64_t n_kept = static_cast<int64_t>(kept.size());
  // The new arrays keep the SNP numbers as their second index, from first to last.
  const int64_t first = snps_read().first;
  const int64_t last = snps_read().last;
  FArray<uint8_t, 2> bits;
  FArray<uint8_t, 2> phases;
  // Both allocations come before any change, so a failure leaves the old arrays and counts as they
  // were.
  if (!allocate_or_report(bits, "BINARY SNP DATA", true, Bounds(1, snp_column_bytes(n_kept)), Bounds(first, last))) {
    sd.run_status.stop_program = 1;
    return;
  }
  if (mixed && !allocate_or_report(phases, "BINARY SNP PHASE", true, Bounds(1, snp_phase_column_bytes(n_kept)),
                                   Bounds(first, last))) {
    sd.run_status.stop_program = 1;
    return;
  }
  // Needs the old arrays, because the dropped slots are gone after the moves below.
  uncount_dropped_missing(dropped, mixed);
  gather_snp_slots(sd.snp_bit, kept, 2, bits);
  if (mixed) gather_snp_slots(sd.snp_bit_phase, kept, 1, phases);
  sd.snp_bit = std::move(bits);
  if (mixed) sd.snp_bit_phase = std::move(phases);

  FArray<int32_t, 1> slot_person(n_kept);
  // With slots 1, 3 and 4 kept, d = 1 gives new slot 2 the person of old slot 3.
  for (int64_t d = 0; d < n_kept; ++d) slot_person(d + 1) = sd.snp_slot_person(kept[d]);
  sd.snp_slot_person = std::move(slot_person);
  cfg.total_typed_at_snps = static_cast<int32_t>(n_kept);

  // Comes last, when the slot persons and the count already describe the kept slots.
  if (option_rules::current().drops_persons_without_snp_genotypes) remove_persons_without_slots();
}

}  // namespace parlix::input_data
