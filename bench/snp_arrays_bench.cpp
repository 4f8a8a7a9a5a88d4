// The packed-array conversions of a study of 10,000 typed persons at 2,000 SNPs: the person-major
// copy (blocked transpose) of unphased and of mixed data, and the slot compaction after one person
// in a hundred lost his slot (each iteration restores the arrays first; BM_RestoreArrays times
// that alone).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/input_data/snp_slot_compaction.h"
#include "input/snp_conversions.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;

constexpr int32_t kPersons = 10'000;
constexpr int32_t kSnps = 2'000;

// The argument sets the all_unphased flag and decides whether the phase array is filled, so the
// two agree. Slot i starts out belonging to person i.
void make_study(bool mixed) {
  reset_constants();
  reset_shared_data();
  cfg.people = kPersons;
  cfg.total_typed_at_snps = kPersons;
  cfg.binary_snps = kSnps;
  cfg.all_unphased = mixed ? 0 : 1;
  sd.person.allocate(kPersons);
  sd.snp_slot_person.allocate(kPersons);
  for (int32_t i = 1; i <= kPersons; ++i) sd.person(i).typed_at_snps = 1, sd.snp_slot_person(i) = i;
  sd.snp_locus.allocate(kSnps);
  std::mt19937 gen(3);
  sd.snp_bit.allocate(snp_column_bytes(kPersons), kSnps);
  // Each byte keeps the low eight bits of a draw, so the four two-bit codes come out about equally
  // often.
  for (uint8_t& b : sd.snp_bit) b = static_cast<uint8_t>(gen());
  if (mixed) {
    sd.snp_bit_phase.allocate(snp_phase_column_bytes(kPersons), kSnps);
    for (uint8_t& b : sd.snp_bit_phase) b = static_cast<uint8_t>(gen());
  }
}

void BM_PersonMajorCopy(benchmark::State& state) {
  make_study(state.range(0) != 0);
  int32_t error = 0;
  for (auto _ : state) {
    data_readers::create_snp_minor_array(error);
    benchmark::DoNotOptimize(sd.snp_bit_minor.data());
  }
  // Only the genotype bytes count here, for mixed data too, so the rate at argument 1 leaves out
  // the phase bytes.
  state.SetBytesProcessed(state.iterations() * sd.snp_bit.size());
}
BENCHMARK(BM_PersonMajorCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Puts back the packed arrays, the slot map and the slot count. It leaves typed_at_snps alone: the
// flags cleared in BM_SlotCompaction must stay cleared, or later iterations would have no slots to
// drop.
void restore(const FArray<uint8_t, 2>& bits, const FArray<uint8_t, 2>& phases) {
  sd.snp_bit = bits;
  sd.snp_bit_phase = phases;
  sd.snp_slot_person.allocate(kPersons);
  cfg.total_typed_at_snps = kPersons;
  for (int32_t i = 1; i <= kPersons; ++i) sd.snp_slot_person(i) = i;
}

void BM_SlotCompaction(benchmark::State& state) {
  make_study(true);
  // Persons 50, 150, ..., 9,950 lose their slots, 100 in all, which leaves 9,900 and spreads the
  // gaps along the whole column.
  for (int32_t i = 50; i <= kPersons; i += 100) sd.person(i).typed_at_snps = 0;
  // The copies have to be taken before the first compaction, while every slot is still in place.
  const FArray<uint8_t, 2> bits = sd.snp_bit;
  const FArray<uint8_t, 2> phases = sd.snp_bit_phase;
  for (auto _ : state) {
    restore(bits, phases);
    input_data::compact_snp_slots();
    benchmark::DoNotOptimize(sd.snp_bit.data());
  }
  // The size comes from the saved copy, which still has all 10,000 slots whatever compaction does
  // to sd.snp_bit.
  state.SetBytesProcessed(state.iterations() * bits.size());
}
BENCHMARK(BM_SlotCompaction)->Unit(benchmark::kMillisecond);

// Uses the same mixed study and the same restore as BM_SlotCompaction, so the difference of the
// two times is the compaction itself.
void BM_RestoreArrays(benchmark::State& state) {
  make_study(true);
  const FArray<uint8_t, 2> bits = sd.snp_bit;
  const FArray<uint8_t, 2> phases = sd.snp_bit_phase;
  for (auto _ : state) {
    restore(bits, phases);
    benchmark::DoNotOptimize(sd.snp_bit.data());
  }
  state.SetBytesProcessed(state.iterations() * bits.size());
}
BENCHMARK(BM_RestoreArrays)->Unit(benchmark::kMillisecond);

}  // namespace
