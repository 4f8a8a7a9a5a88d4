// The pair loop of the global SNP kinships: every pair of one pedigree of 500 typed persons at
// 20,000 SNPs with 1% missing genotypes, the bit planes of each block of SNPs included, with the
// processor's population-count instructions and with the portable loop (items: pairs).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "options/kinship/snp_pair_sums.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;
using dense_relatedness_option::SnpPairSums;

constexpr int32_t kPersons = 500;
constexpr int32_t kSnps = 20'000;

void make_study() {
  reset_constants();
  reset_shared_data();
  cfg.people = kPersons;
  cfg.total_typed_at_snps = kPersons;
  cfg.binary_snps = kSnps;
  cfg.all_unphased = 1;
  sd.person.allocate(kPersons);
  for (int32_t i = 1; i <= kPersons; ++i) sd.person(i).typed_at_snps = 1;
  sd.snp_locus.allocate(kSnps);
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> frequency(0.05, 0.95);
  sd.snp_bit.allocate(snp_column_bytes(kPersons), kSnps);
  for (int32_t l = 1; l <= kSnps; ++l) {
    const double p = frequency(gen);
    sd.snp_locus(l).allele1_frequency = p;
    std::bernoulli_distribution allele2(1.0 - p), missing(0.01);
    for (int32_t s = 1; s <= kPersons; ++s) {
      const int code = missing(gen) ? 3 : static_cast<int>(allele2(gen)) + static_cast<int>(allele2(gen));
      set_snp_genotype_code(sd.snp_bit.ptr(1, l), s, code);
    }
  }
}

void pair_loop(benchmark::State& state, SnpPairSums::Kernel kernel) {
  make_study();
  SnpPairSums sums;
  if (!sums.prepare()) state.SkipWithError("no memory");
  const std::size_t pairs = static_cast<std::size_t>(kPersons) * (kPersons + 1) / 2;
  std::vector<int64_t> numerator(pairs), denominator(pairs);
  for (auto _ : state) {
    if (!sums.pair_kernel(1, kPersons, numerator, denominator, kernel)) state.SkipWithError("no memory");
    benchmark::DoNotOptimize(numerator.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs));
}

void BM_PairLoop(benchmark::State& state) { pair_loop(state, SnpPairSums::Kernel::best); }
void BM_PairLoopPortable(benchmark::State& state) { pair_loop(state, SnpPairSums::Kernel::portable); }
BENCHMARK(BM_PairLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairLoopPortable)->Unit(benchmark::kMillisecond);

}  // namespace
