// Local SNP kinships (option 10 model 2) of sib pairs: P pedigrees of two typed persons at L SNPs
// on 10 chromosomes with 1% missing genotypes, F = 50 flanking SNPs, a focal SNP every 100, and a
// state-change penalty; the model's whole pass (codes, running sums, windows, opposite
// homozygotes, penalised dynamic programming) over every pair, self pairs included. The time per
// item (a pair at one SNP) stays flat across the sizes when the work is linear in pairs x SNPs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "input/snp_conversions.h"
#include "options/kinship/dense_relatedness_option.h"
#include "options/kinship/local_snp_kinship.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;

void make_study(int32_t pedigrees, int32_t snps) {
  reset_constants();
  reset_shared_data();
  const int32_t persons = 2 * pedigrees;
  cfg.people = persons;
  cfg.pedigrees = pedigrees;
  cfg.total_typed_at_snps = persons;
  cfg.binary_snps = snps;
  cfg.all_unphased = 1;
  cfg.fisher_option = 1;
  cfg.flanking_snps = 50;
  cfg.snp_sampling_increment = 100;
  cfg.tuning_constant(2) = 20.0;
  sd.person.allocate(persons);
  sd.pedigree_start.allocate(pedigrees);
  sd.pedigree_finish.allocate(pedigrees);
  sd.pedigree_twin_finish.allocate(pedigrees);
  for (int32_t p = 1; p <= pedigrees; ++p) {
    sd.pedigree_start(p) = 2 * p - 1;
    sd.pedigree_finish(p) = sd.pedigree_twin_finish(p) = 2 * p;
  }
  for (int32_t i = 1; i <= persons; ++i) {
    sd.person(i).typed_at_snps = 1;
    sd.person(i).pedigree = (i + 1) / 2;
  }
  sd.snp_locus.allocate(snps);
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> frequency(0.05, 0.95);
  sd.snp_bit.allocate(snp_column_bytes(persons), snps);
  const int32_t per_chromosome = snps / 10;
  for (int32_t l = 1; l <= snps; ++l) {
    const double p = frequency(gen);
    snp_locus_type& snp = sd.snp_locus(l);
    snp.allele1_frequency = p;
    snp.chromosome_start = (l - 1) % per_chromosome == 0 ? 1 : 0;
    snp.position = 30000 * ((l - 1) % per_chromosome + 1);
    std::bernoulli_distribution allele2(1.0 - p), missing(0.01);
    for (int32_t s = 1; s <= persons; ++s) {
      const int code = missing(gen) ? 3 : static_cast<int>(allele2(gen)) + static_cast<int>(allele2(gen));
      set_snp_genotype_code(sd.snp_bit.ptr(1, l), s, code);
    }
  }
  int32_t error = 0;
  data_readers::create_snp_minor_array(error);
}

void BM_LocalKinships(benchmark::State& state) {
  const auto pedigrees = static_cast<int32_t>(state.range(0));
  const auto snps = static_cast<int32_t>(state.range(1));
  make_study(pedigrees, snps);
  const int32_t sets = snps / cfg.snp_sampling_increment + 1;
  if (!dense_relatedness_option::prepare_kinship_table(sets)) state.SkipWithError("no memory");
  for (auto _ : state) {
    if (!dense_relatedness_option::local_snp_kinships(sets)) state.SkipWithError("no memory");
    benchmark::DoNotOptimize(sd.kinship_coefficient(1, 1).values(1));
  }
  // Three pairs per pedigree: the sib pair and each sib with itself.
  state.SetItemsProcessed(state.iterations() * 3 * static_cast<int64_t>(pedigrees) * snps);
}
BENCHMARK(BM_LocalKinships)
    ->Args({250, 100'000})
    ->Args({1'000, 25'000})
    ->Args({1'000, 100'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
