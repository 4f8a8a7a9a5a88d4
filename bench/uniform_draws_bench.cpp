// The cost of one uniform draw of the Wichmann-Hill stream: one value at a time, in runs of
// 1,000 values (the length of a case-control replicate of 1,000 cases), as the front of a
// shuffle (the 1,000 exchanges that draw a replicate's 1,000 cases from 2,000 persons), and
// skipped by jumping the seeds ahead. The counters give the time per draw.
//
// Runs and shuffles are measured on every path of the vector lanes that this build holds and this
// processor runs, each benchmark named after its path (BM_ShuffleFront/avx2, ...); a build with
// -DPARLIX_LANES=avx2 (or narrower) holds only the paths up to that one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "probability/rng_draws.h"
#include "probability/wichmann_hill_lanes.h"

namespace {

using parlix::rng_draws::WichmannHill;
namespace lanes = parlix::rng_draws::lanes;

void set_per_draw(benchmark::State& state, double draws_per_iteration) {
  state.counters["ns_per_draw"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * draws_per_iteration,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DrawByDraw(benchmark::State& state) {
  int32_t s1 = 12345, s2 = 23456, s3 = 30000;
  WichmannHill stream(s1, s2, s3);
  double sum = 0.0;
  for (auto _ : state) {
    for (int k = 0; k < 1000; ++k) sum += stream.uniform();
  }
  benchmark::DoNotOptimize(sum);
  set_per_draw(state, 1000.0);
}
BENCHMARK(BM_DrawByDraw)->Unit(benchmark::kMicrosecond);

void run_of_draws(benchmark::State& state, lanes::LanePath path) {
  lanes::use_path(path);
  WichmannHill stream(12345, 23456, 30000);
  std::vector<double> run(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    stream.uniform(std::span<double>(run));
    benchmark::DoNotOptimize(run.data());
  }
  set_per_draw(state, static_cast<double>(state.range(0)));
}

void shuffle_front(benchmark::State& state, lanes::LanePath path) {
  lanes::use_path(path);
  WichmannHill stream(12345, 23456, 30000);
  constexpr int32_t persons = 2000;
  constexpr int32_t cases = 1000;
  std::vector<uint8_t> values(persons);
  for (int32_t i = 0; i < persons; ++i) values[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i < cases);
  for (auto _ : state) {
    stream.shuffle_front(std::span<uint8_t>(values), cases);
    benchmark::DoNotOptimize(values.data());
  }
  set_per_draw(state, cases);
}

[[maybe_unused]] const bool lane_benchmarks_registered = [] {
  for (const lanes::LanePath path : lanes::runnable_paths()) {
    const std::string name = lanes::path_name(path);
    benchmark::RegisterBenchmark(("BM_RunOfDraws/" + name).c_str(), run_of_draws, path)
        ->Arg(1000)
        ->Arg(100000)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_ShuffleFront/" + name).c_str(), shuffle_front, path)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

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
