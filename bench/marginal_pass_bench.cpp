// The marginal pass of the SNP association option over an in-memory study of 20,000 SNPs and
// 5,000 typed persons (about 2% missing genotypes), under one dominance model and under all
// three: ordinary regression (a quantitative trait) and logistic regression (a 0/1 trait). Each
// iteration runs the predictor set-up and the whole marginal analysis (tests, ranking).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "../tests/support/study_builder.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;

constexpr int32_t kPersons = 5'000;
constexpr int32_t kSnps = 20'000;

void make_study(bool case_control) {
  reset_constants();
  cfg.verbose = 0;
  std::mt19937 gen(24);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<testing_support::Person> persons =
      testing_support::unrelated(testing_support::alternating_sexes(kPersons));
  for (testing_support::Person& p : persons)
    p.values = {case_control ? (u(gen) < 0.4 ? 1.0 : 0.0) : 10.0 + normal(gen)};
  testing_support::build_study(
      {.variables = {{"TRAIT"}}, .persons = persons, .traits = {{}}, .snp_types = std::string(kSnps, 'A')});
  cfg.all_unphased = 1;
  sd.snp_bit.allocate(snp_column_bytes(kPersons), kSnps);
  for (int32_t s = 1; s <= kSnps; ++s) {
    const double f = 0.05 + 0.45 * u(gen);
    uint8_t* column = sd.snp_bit.ptr(1, s);
    for (int32_t slot = 1; slot <= kPersons; ++slot) {
      const int code = u(gen) < 0.02 ? 3 : (u(gen) < f ? 1 : 0) + (u(gen) < f ? 1 : 0);
      set_snp_genotype_code(column, slot, code);
    }
  }
}

// range(0): 0 ordinary regression, 1 logistic regression; range(1): snp_dominance_model.
void BM_MarginalPass(benchmark::State& state) {
  const bool case_control = state.range(0) == 1;
  make_study(case_control);
  cfg.model = case_control ? 2 : 1;
  cfg.snp_dominance_model = static_cast<int32_t>(state.range(1));
  const FArray<quantitative_trait_type, 1> trait = sd.quantitative_trait;
  rng_draws::WichmannHill stream(12345, 23456, 7890);
  for (auto _ : state) {
    sd.quantitative_trait = trait;
    marker_scan_option::MarkerScanRun run;
    run.linear_model = case_control ? 0 : 1;
    marker_scan_option::set_up_predictors(run);
    marker_scan_option::run_marginal_tests(stream, {}, run);
    benchmark::DoNotOptimize(run.marginal_pvalue.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSnps});
}
BENCHMARK(BM_MarginalPass)
    ->ArgNames({"logistic", "dominance"})
    ->Args({0, 0})
    ->Args({0, 3})
    ->Args({1, 0})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond);

}  // namespace
