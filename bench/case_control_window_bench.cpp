// One case-control window of the case-control option's benchmark study: 1,000 cases and 1,000
// controls with their genotypes at one SNP (three categories), 1,000 replicates, without and with
// permutation groups. The counter gives the time per exchange drawn.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "options/contingency/window_permutation.h"
#include "probability/rng_draws.h"

namespace {

using namespace parlix;

constexpr int32_t kCases = 1'000;
constexpr int32_t kEntries = 2'000;
constexpr int32_t kSamples = 1'000;

void BM_CaseControlWindow(benchmark::State& state) {
  const bool grouped = state.range(0) != 0;
  std::mt19937 gen(11);
  std::discrete_distribution<int32_t> genotype({0.25, 0.5, 0.25});
  std::vector<int32_t> category(kEntries);
  std::vector<int32_t> group(kEntries);
  for (int32_t i = 0; i < kEntries; ++i) {
    category[static_cast<std::size_t>(i)] = 1 + genotype(gen);
    const int32_t g = grouped ? 1 + i % 4 : 1;
    group[static_cast<std::size_t>(i)] = i < kCases ? -g : g;
  }
  const contingency_option::WindowSample sample{
      .category = category, .categories = 3, .group = group, .first_label = kCases, .group_factor = grouped};
  contingency_option::PermutationWorkspace workspace(kEntries);
  int32_t s1 = 12345, s2 = 23456, s3 = 7890;
  rng_draws::WichmannHill stream(s1, s2, s3);
  for (auto _ : state) {
    const contingency_option::WindowResult r =
        contingency_option::window_permutation_test(sample, kSamples, stream, workspace);
    benchmark::DoNotOptimize(r.p1);
  }
  state.counters["ns_per_exchange"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSamples * (grouped ? kEntries - 4 : kCases),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CaseControlWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
