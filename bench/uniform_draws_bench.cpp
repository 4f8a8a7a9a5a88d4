// The cost of one uniform draw of the Wichmann-Hill stream: one value at a time, in runs of
// 1,000 values (the length of a case-control replicate of 1,000 cases), and skipped by jumping
// the seeds ahead. The counters give the time per draw.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "probability/rng_draws.h"

namespace {

using parlix::rng_draws::WichmannHill;

void BM_DrawByDraw(benchmark::State& state) {
  int32_t s1 = 12345, s2 = 23456, s3 = 30000;
  WichmannHill stream(s1, s2, s3);
  double sum = 0.0;
  for (auto _ : state) {
    for (int k = 0; k < 1000; ++k) sum += stream.uniform();
  }
  benchmark::DoNotOptimize(sum);
  state.counters["ns_per_draw"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1000.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawByDraw)->Unit(benchmark::kMicrosecond);

void BM_RunOfDraws(benchmark::State& state) {
  int32_t s1 = 12345, s2 = 23456, s3 = 30000;
  WichmannHill stream(s1, s2, s3);
  std::vector<double> run(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    stream.uniform(std::span<double>(run));
    benchmark::DoNotOptimize(run.data());
  }
  state.counters["ns_per_draw"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RunOfDraws)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_SkipDraws(benchmark::State& state) {
  int32_t s1 = 12345, s2 = 23456, s3 = 30000;
  WichmannHill stream(s1, s2, s3);
  int64_t count = 999;
  for (auto _ : state) {
    stream.skip(count);
    count ^= 1;  // alternate two lengths, so every call computes its jump
    benchmark::DoNotOptimize(s1);
  }
}
BENCHMARK(BM_SkipDraws);

}  // namespace
