// Time of one lasso tuning-constant search (up to 41 coordinate-descent fits) on a design of
// persons by SNPs, linear and logistic, choosing 20 predictors. The logistic fits show the
// effect of the cached probabilities: a coordinate that stays at 0 costs no exponential.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/farray.h"
#include "host/core/structures.h"
#include "support/tuning_constant.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;

struct Study {
  FArray<double, 2> x;
  FArray<double, 1> y;
};

// n persons, the grand mean and s SNPs; ten SNPs carry effects.
Study make_study(int32_t n, int32_t s, bool linear) {
  reset_constants();
  reset_shared_data();
  cfg.people = n;
  cfg.model = linear ? 1 : 2;
  cfg.binary_snps = s;
  cfg.snp_groups = s;
  cfg.non_snp_groups = 1;
  sd.person.allocate(n);
  sd.quantitative_trait.allocate(1);
  sd.quantitative_trait(1).predictors = 1;
  sd.non_snp_predictor.allocate(1);
  sd.non_snp_group.allocate(1);
  sd.non_snp_predictor(1) = {{}, 1, 0, 1, 0.0};
  sd.non_snp_group(1).size = 1;
  sd.non_snp_group(1).first_member = 1;
  sd.non_snp_group(1).weight = 0.0;
  cfg.retained_non_snp_predictors = 1;
  cfg.retained_non_snp_predictor.allocate(1);
  cfg.retained_non_snp_predictor(1) = 1;
  sd.snp_locus.allocate(s);
  sd.snp_group.allocate(s);
  for (int32_t k = 1; k <= s; ++k) {
    sd.snp_locus(k).group = k;
    sd.snp_group(k).size = 1;
    sd.snp_group(k).first_member = k;
  }
  Study st{FArray<double, 2>(n, s + 1), FArray<double, 1>(n)};
  uint64_t state = 12345;
  auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
  };
  for (int32_t i = 1; i <= n; ++i) {
    st.x(i, 1) = 1.0;
    double eta = 0.0;
    for (int32_t k = 1; k <= s; ++k) {
      const double u = uniform();
      st.x(i, k + 1) = u < 0.49 ? -1.0 : (u < 0.91 ? 0.0 : 1.0);
      if (k % (s / 10) == 0) eta += 0.3 * st.x(i, k + 1);
    }
    st.y(i) = linear ? eta + uniform() - 0.5 : (uniform() < 1.0 / (1.0 + std::exp(-eta)) ? 1.0 : 0.0);
  }
  return st;
}

void BM_find_tuning_constant(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const auto s = static_cast<int32_t>(state.range(1));
  const bool linear = state.range(2) == 1;
  const Study st = make_study(n, s, linear);
  FArray<int32_t, 1> snp_model(s + 1);
  FArray<double, 1> estimate(s + 1);
  int32_t selected = 0, best = 0, error = 0;
  double lambda_group = 0.0, lambda_l1 = 0.0;
  rng_draws::WichmannHill stream(12345, 23456, 7890);
  for (auto _ : state) {
    analysis_support::find_tuning_constant(stream, 20, 1, 1e-8, snp_model, {}, {}, st.x, st.y,
                                           selected, best, error, lambda_group, lambda_l1, estimate);
    benchmark::DoNotOptimize(estimate.data());
  }
  state.counters["selected"] = selected;
}

BENCHMARK(BM_find_tuning_constant)
    ->Args({1000, 1000, 1})
    ->Args({1000, 1000, 0})
    ->Args({2000, 5000, 1})
    ->Args({2000, 5000, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
