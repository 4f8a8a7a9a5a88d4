// One SNP column fetched as predictor values for 5,000 typed persons under the additive model
// with only_observed 0, without missing genotypes and with about 5% missing (filled in from the
// shared uniform stream at every fetch), as the lasso fetches a column at each predictor visit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "support/predictors.h"
#include "../tests/support/study_builder.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;

constexpr int32_t kPersons = 5'000;

void make_study(double missing) {
  reset_constants();
  testing_support::build_study({.persons = testing_support::unrelated(testing_support::alternating_sexes(kPersons)),
                                .traits = {{0, {}}},
                                .snp_types = "A"});
  cfg.all_unphased = 1;
  sd.snp_locus(1).allele1_frequency = 0.4;
  sd.snp_bit.allocate(snp_column_bytes(kPersons), 1);
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int32_t s = 1; s <= kPersons; ++s) {
    const double r = u(gen);
    const int code = r < missing ? 3 : static_cast<int>(3.0 * u(gen));
    set_snp_genotype_code(sd.snp_bit.ptr(1, 1), s, code);
  }
}

void BM_FetchSnpColumn(benchmark::State& state) {
  make_study(static_cast<double>(state.range(0)) / 100.0);
  FArray<double, 1> y(kPersons);
  std::vector<double> y_out(kPersons), x_out(kPersons);
  int32_t count = 0;
  rng_draws::WichmannHill stream(12345, 23456, 7890);
  for (auto _ : state) {
    analysis_support::fetch_predictor_values(stream, 1, 1, 0, 0, y, count, y_out, x_out);
    benchmark::DoNotOptimize(x_out.data());
  }
  state.SetItemsProcessed(state.iterations() * kPersons);
}
BENCHMARK(BM_FetchSnpColumn)->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

}  // namespace
