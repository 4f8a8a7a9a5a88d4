// The marginal reports of option 24 for 5,000 typed persons and 20,000 SNPs: the plot file (one
// row per SNP with its minor allele, frequency, Hardy-Weinberg p-value and renewed weight), the
// best-predictor table and the false-discovery table, under ordinary regression.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "options/marker_scan/marker_scan_run.h"
#include "options/marker_scan/marker_scan_cells.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "../tests/support/study_builder.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;
using namespace parlix::marker_scan_option;

// Times the report stage alone: the p-values, estimates and standard errors are random numbers
// written straight into a MarkerScanRun, with no marginal analysis behind them. make_study has to
// run first, since it resets the constants and fills both the shared study data and the run. Each
// iteration then describes the SNPs once, passes that description to the weight renewal and to the
// plot file, and ends with the tables.
constexpr int32_t kPersons = 5'000;
constexpr int32_t kSnps = 20'000;

void make_study(MarkerScanRun& run) {
  reset_constants();
  cfg.verbose = 0;
  testing_support::build_study({.variables = {{"Y"}},
                                .persons = testing_support::unrelated(testing_support::alternating_sexes(kPersons)),
                                .traits = {{}},
                                .snp_types = std::string(kSnps, 'A')});
  cfg.all_unphased = 1;
  sd.snp_bit.allocate(snp_column_bytes(kPersons), kSnps);
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int32_t k = 1; k <= kSnps; ++k) {
    snp_locus_type& snp = sd.snp_locus(k);
    snp.name = "rs" + std::to_string(k);
    snp.chromosome = "1";
    snp.position = 1000 * k;
    snp.allele1_name = "A";
    snp.allele2_name = "G";
    const double q = 0.05 + 0.45 * u(gen);
    for (int32_t s = 1; s <= kPersons; ++s) {
      // Two draws against q add up to 0, 1 or 2, and code 3 marks a missing genotype, roughly 100
      // of the 5,000 persons per SNP. Only code 3 is tallied here, in the fourth count.
      const int code = u(gen) < 0.02 ? 3 : (u(gen) < q) + (u(gen) < q);
      if (code == 3) ++snp.genotype_count(4);
      set_snp_genotype_code(sd.snp_bit.ptr(1, k), s, code);
    }
  }
  const int32_t n = kSnps + 1;
  run.linear_model = 1;
  run.trait_variable = 1;
  run.non_snp_predictor_count = 1;
  run.candidate_predictor_count = n;
  run.y.allocate(kPersons);
  for (int32_t i = 1; i <= kPersons; ++i) run.y(i) = u(gen);
  run.estimate.allocate(n);
  run.marginal_pvalue.allocate(n);
  run.std_error.allocate(n);
  run.snp_model.allocate(n);
  run.permutation_marginal.allocate(n);
  run.rank_marginal.allocate(n);
  run.no_finite_estimate.allocate(n);
  run.no_finite_estimate.fill(false);
  for (int32_t j = 1; j <= n; ++j) {
    // -1 lies below every draw from [0, 1), so the one non-SNP predictor cannot tie with a SNP
    // while the permutation and the ranks are made. Its p-value becomes 0 only afterwards.
    run.marginal_pvalue(j) = j == 1 ? -1.0 : u(gen);
    run.estimate(j) = u(gen) - 0.5;
    run.std_error(j) = 0.1 * u(gen);
    run.snp_model(j) = j % 3;
  }
  tools::key_sort_reals(run.marginal_pvalue, run.permutation_marginal);
  FArray<int32_t, 1> ranks(n);
  tools::rank_reals(run.marginal_pvalue, run.permutation_marginal, ranks);
  for (int32_t j = 1; j <= n; ++j) run.rank_marginal(j) = ranks(j);
  run.marginal_pvalue(1) = 0.0;
  // One predictor left out and 20,000 tests together account for all 20,001 candidates.
  run.not_analysed_count = 1;
  run.marginal_test_count = kSnps;
}

void BM_MarginalReports(benchmark::State& state) {
  MarkerScanRun run;
  make_study(run);
  const std::string plot = "/tmp/parlix_marginal_reports_bench.csv";
  io::open(summary_unit, "/dev/null", io::Status::Unknown);
  cfg.output_file_open = 1;
  for (auto _ : state) {
    // Set afresh in each pass, so every iteration starts with all flags true, whatever the reports
    // did to them.
    run.estimated.allocate(kSnps + 1);
    run.estimated.fill(true);
    cfg.plot_file = plot;
    io::open(plot_unit, plot, io::Status::Replace);
    const FArray<SnpDescription, 1> described = describe_tested_snps(run);
    // The plot rows carry the renewed weight, so the renewal must come before the writing.
    renew_lasso_weights(described);
    write_plot_file(run, described);
    io::close(plot_unit);
    write_marginal_reports(run, cfg.desired_predictors(1));
  }
  io::close(summary_unit);
  std::remove(plot.c_str());
  state.SetItemsProcessed(state.iterations() * kSnps);
}
BENCHMARK(BM_MarginalReports)->Unit(benchmark::kMillisecond);

}  // namespace
