// Time of one sweep pivot of an n x n symmetric matrix, full and half (upper triangle) forms,
// at the sizes of the pedigree blocks the score set-up sweeps. Each iteration sweeps a pivot
// forward and undoes it, so the matrix keeps its values; the rate counts both pivots.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "host/core/farray.h"
#include "host/core/linear_algebra.h"

namespace {

using parlix::FArray;

// A well-conditioned symmetric positive definite matrix: diagonal n, off-diagonal in (-1, 1).
FArray<double, 2> test_matrix(int64_t n) {
  FArray<double, 2> a(n, n);
  uint64_t state = 12345;
  for (int64_t j = 1; j <= n; ++j)
    for (int64_t i = 1; i < j; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      a(i, j) = a(j, i) = static_cast<double>(state >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    }
  for (int64_t i = 1; i <= n; ++i) a(i, i) = static_cast<double>(n);
  return a;
}

template <void (*Sweep)(FArray<double, 2>&, int32_t, bool)>
void BM_sweep_pivot(benchmark::State& state) {
  const int64_t n = state.range(0);
  FArray<double, 2> a = test_matrix(n);
  int32_t k = 1;
  for (auto _ : state) {
    Sweep(a, k, false);
    Sweep(a, k, true);
    benchmark::DoNotOptimize(a.data());
    k = k % static_cast<int32_t>(n) + 1;
  }
  state.SetItemsProcessed(2 * state.iterations());
  state.SetLabel("items = pivots");
}

}  // namespace

BENCHMARK(BM_sweep_pivot<parlix::linear_algebra::sweep>)->Name("sweep")->Arg(500)->Arg(1000)->Arg(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sweep_pivot<parlix::linear_algebra::half_sweep>)->Name("half_sweep")->Arg(500)->Arg(1000)->Arg(2000)
    ->Unit(benchmark::kMicrosecond);
