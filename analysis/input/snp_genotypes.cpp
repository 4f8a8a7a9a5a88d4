/*
 * Unpacks genotypes along either axis of the data: one SNP over all persons, or one person over
 * all SNPs. Both routes settle the phase of the data once, find the packed column, and decode each
 * slot through value_at. Persons own slots by their rank among those with typed_at_snps equal to
 * 1, so that flag must match the packing.
 */
#include "input/snp_genotypes.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"

namespace parlix::analysis_support {
namespace {

enum class Phase { unphased, phased, mixed };

// The all-phased flag is tested first and wins if both flags are 1.
Phase phase_of_data() {
  if (cfg.all_phased == 1) return Phase::phased;
  if (cfg.all_unphased == 1) return Phase::unphased;
  return Phase::mixed;
}

// Value of a code read as phased: -code, with 2|2 as 2.
constexpr std::array<int32_t, 4> phased_value{0, -1, -2, 2};

// The value of one slot of a packed column; `phases` is read for mixed data only.
// Slots are numbered from 1.
int32_t value_at(Phase phase, const uint8_t* column, const uint8_t* phases, int64_t slot) {
  // Code 3 shows why phase matters: unphased it stays 3, missing, while phased it becomes 2.
  const int32_t code = snp_genotype_code(column, slot);
  const bool phased = phase == Phase::phased || (phase == Phase::mixed && snp_phase_bit(phases, slot));
  return phased ? phased_value[static_cast<std::size_t>(code)] : code;
}

}  // namespace

void fetch_snp_genotypes(int32_t snp, std::span<int32_t> g) {
  const Phase phase = phase_of_data();
  const uint8_t* column = sd.snp_bit.ptr(1, snp);
  const uint8_t* phases = phase == Phase::mixed ? sd.snp_bit_phase.ptr(1, snp) : nullptr;
  int64_t slot = 0;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    int32_t& out = g[static_cast<std::size_t>(i - 1)];
    // The slot advances only for typed persons; with persons 1 and 3 typed, person 3 reads slot 2.
    out = sd.person(i).typed_at_snps == 1 ? value_at(phase, column, phases, ++slot) : 3;
  }
}

// Here g needs room for cfg.binary_snps values, not one per person.
void fetch_snp_genotypes_by_person(int32_t person, std::span<int32_t> g) {
  const auto snps = static_cast<std::size_t>(cfg.binary_snps);
  if (sd.person(person).typed_at_snps != 1) {
    std::fill_n(g.begin(), snps, 3);
    return;
  }
  int32_t slot = 0;
  // The count includes the person, giving a slot numbered from 1.
  for (int32_t i = 1; i <= person; ++i)
    if (sd.person(i).typed_at_snps == 1) ++slot;
  const Phase phase = phase_of_data();
  const uint8_t* column = sd.snp_bit_minor.ptr(1, slot);
  const uint8_t* phases = phase == Phase::mixed ? sd.snp_bit_minor_phase.ptr(1, slot) : nullptr;
  for (std::size_t k = 0; k < snps; ++k) g[k] = value_at(phase, column, phases, static_cast<int64_t>(k + 1));
}

}  // namespace parlix::analysis_support
