// The marker-order search on 50 loci keeping 10 orders: 100 stages of at most 5,000 proposals,
// each reversing a stretch of the path and scoring it again.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "host/core/farray.h"
#include "probability/rng_draws.h"
#include "support/marker_order.h"

namespace {

using namespace parlix;

constexpr int32_t kLoci = 50;
constexpr int32_t kKept = 10;

// Loci at irregular positions on a line, numbered out of order.
FArray<double, 2> distances() {
  FArray<double, 2> d(kLoci, kLoci);
  auto position = [](int32_t i) { return std::fmod(37.0 * i, 50.0) + 0.01 * i * i; };
  for (int32_t i = 1; i <= kLoci; ++i)
    for (int32_t j = 1; j <= kLoci; ++j) d(i, j) = std::abs(position(i) - position(j));
  return d;
}

void BM_FindCandidateOrders(benchmark::State& state) {
  const FArray<double, 2> d = distances();
  FArray<double, 1> score(kKept);
  FArray<int32_t, 1> tag(kKept);
  FArray<int32_t, 2> order(kLoci, kKept);
  int32_t s1 = 12345, s2 = 23456, s3 = 7890;
  rng_draws::WichmannHill stream(s1, s2, s3);
  for (auto _ : state) {
    analysis_support::find_candidate_orders(stream, d, score, tag, order);
    benchmark::DoNotOptimize(score(1));
  }
}
BENCHMARK(BM_FindCandidateOrders)->Unit(benchmark::kMillisecond);

}  // namespace
