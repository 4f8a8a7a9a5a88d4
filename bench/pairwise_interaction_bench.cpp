// The pairwise interaction analysis of option 24 with one user-named base SNP against every
// predictor of a study of 2,000 persons and 1,000 SNPs without missing genotypes (ordinary and
// logistic regression): one fetch, one pair test per partner, then the listing of ten pairs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "options/marker_scan/marker_scan_run.h"
#include "options/marker_scan/marker_scan_stages.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;
using namespace parlix::marker_scan_option;

// Times the interaction stage on its own, with a study and a run filled by hand in place of the
// earlier stages. make_study sets the shared configuration, genotypes and output units once per
// benchmark call; fill_run then gives every iteration a new run with the same simulated trait,
// inside the timed loop. The two must agree on the counts: one non-SNP predictor and 1,000 SNPs.
constexpr int32_t kPersons = 2'000;
constexpr int32_t kSnps = 1'000;

void make_study(bool linear) {
  // The library may call the benchmark function several times while it settles the iteration
  // count, so what an earlier call left in the shared data is cleared before the allocations.
  reset_constants();
  reset_shared_data();
  cfg.verbose = 0;
  cfg.model = linear ? 1 : 2;
  cfg.people = kPersons;
  cfg.total_typed_at_snps = kPersons;
  cfg.binary_snps = kSnps;
  sd.person.allocate(kPersons);
  // Every person is typed, so the flags agree with total_typed_at_snps and person i also holds
  // genotype slot i.
  for (int32_t i = 1; i <= kPersons; ++i) sd.person(i).typed_at_snps = 1;
  sd.snp_locus.allocate(kSnps);
  for (int32_t s = 1; s <= kSnps; ++s) sd.snp_locus(s).name = "SNP" + std::to_string(s);
  sd.snp_bit.allocate(snp_column_bytes(kPersons), kSnps);
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> code(0, 2);
  for (int32_t s = 1; s <= kSnps; ++s)
    for (int32_t i = 1; i <= kPersons; ++i) set_snp_genotype_code(sd.snp_bit.ptr(1, s), i, code(gen));
  cfg.quantitative_traits = 1;
  sd.quantitative_trait.allocate(1);
  sd.quantitative_trait(1).predictors = 1;
  sd.quantitative_trait(1).predictor_name.allocate(1);
  sd.quantitative_trait(1).source.allocate(1);
  sd.quantitative_trait(1).predictor_name(1) = "GRAND";
  cfg.interaction_analysis = "BASE-ALL";
  cfg.base_predictors = 1;
  cfg.base_predictor.allocate(1);
  cfg.base_predictor(1) = "SNP1";
  // The tables go nowhere.
  io::open(output_unit, "/dev/null", io::Status::Replace);
  io::open(summary_unit, "/dev/null", io::Status::Replace);
  cfg.output_file_open = 1;
}

void fill_run(MarkerScanRun& run, bool linear) {
  std::mt19937 gen(11);
  std::normal_distribution<double> noise(0.0, 1.0);
  run.linear_model = linear ? 1 : 0;
  run.only_observed = 0;
  run.non_snp_predictor_count = 1;
  run.candidate_predictor_count = 1 + kSnps;
  run.snp_model.allocate(run.candidate_predictor_count);
  run.y.allocate(kPersons);
  double sum = 0.0;
  for (int32_t i = 1; i <= kPersons; ++i) {
    const double v = noise(gen);
    // A standard normal exceeds 0.3 with probability about 0.38, so the logistic trait has roughly
    // 760 ones among 2,000 persons and log odds near -0.48. Both values must occur, or the
    // logarithm below would not be finite.
    run.y(i) = linear ? v : (v > 0.3 ? 1.0 : 0.0);
    sum += run.y(i);
  }
  run.trait_mean = sum / kPersons;
  if (!linear) run.trait_log_odds = std::log(run.trait_mean / (1.0 - run.trait_mean));
}

void BM_PairwiseAgainstAll(benchmark::State& state) {
  const bool linear = state.range(0) == 1;
  make_study(linear);
  rng_draws::WichmannHill stream(12345, 23456, 7890);
  for (auto _ : state) {
    MarkerScanRun run;
    fill_run(run, linear);
    run_pairwise_interaction_analysis(stream, run, cfg.desired_predictors(3));
    benchmark::DoNotOptimize(run.interaction_test_count);
  }
  io::close(output_unit);
  io::close(summary_unit);
  state.SetItemsProcessed(state.iterations() * kSnps);
}
// Argument 1 selects ordinary regression and 2 logistic, the same coding as cfg.model.
BENCHMARK(BM_PairwiseAgainstAll)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
