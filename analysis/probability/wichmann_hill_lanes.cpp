#include "probability/wichmann_hill_lanes.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace parlix::rng_draws::lanes {
namespace {

constexpr int64_t power_mod(int64_t a, int64_t k, int64_t m) {
  int64_t result = 1;
  a %= m;
  while (k > 0) {
    if (k % 2 != 0) result = result * a % m;
    a = a * a % m;
    k /= 2;
  }
  return result;
}

using Vector = double __attribute__((vector_size(64)));  // eight lanes
constexpr int width = 8;
// Independent vectors per seed, so that the latency of one jump hides behind the others.
constexpr int vectors = 4;
constexpr int block = width * vectors;  // draws per jump

struct Generator {
  int64_t multiplier;
  int64_t modulus;
};
constexpr Generator generators[3] = {{171, 30269}, {172, 30307}, {170, 30323}};

// The constants of one seed for the lanes.
struct SeedConstants {
  double modulus;
  double inverse;  // 1/m rounded
  double jump;     // a^block mod m
  // s / m as s * high + s * low: high holds 1/m to 38 significant bits, so s * high is exact for
  // s < 2^15, and low is the rest of 1/m rounded. For every s in 0 .. m - 1 of the three
  // generators this sum (rounded once, or fused into one multiply-add) is the correctly rounded
  // quotient, the value s / m gives.
  double high;
  double low;
  std::array<double, block> start;  // a^(k + 1) mod m for lane k
};

constexpr SeedConstants constants_of(const Generator& g) {
  constexpr double two_to_52 = 4503599627370496.0;
  SeedConstants c{};
  const auto m = static_cast<double>(g.modulus);
  c.modulus = m;
  c.inverse = 1.0 / m;
  c.jump = static_cast<double>(power_mod(g.multiplier, block, g.modulus));
  c.high = static_cast<double>(static_cast<int64_t>(two_to_52 / m)) / two_to_52;
  c.low = (1.0 - c.high * m) / m;  // 1 - high m is exact
  for (int k = 0; k < block; ++k) c.start[static_cast<std::size_t>(k)] =
      static_cast<double>(power_mod(g.multiplier, k + 1, g.modulus));
  return c;
}

constexpr SeedConstants seed_constants[3] = {constants_of(generators[0]), constants_of(generators[1]),
                                             constants_of(generators[2])};

// The whole part of every lane of x: one rounding instruction from SSE4.1 on. Compilers without the
// element-wise floor take it lane by lane, a loop they turn into that same instruction (this file
// is compiled without trapping math, which they otherwise keep the loop scalar for).
[[gnu::always_inline]] inline void whole_part(const Vector& x, Vector& whole) {
#if __has_builtin(__builtin_elementwise_floor)
  whole = __builtin_elementwise_floor(x);
#else
  double lanes[width];
  std::memcpy(lanes, &x, sizeof lanes);
  for (double& lane : lanes) lane = __builtin_floor(lane);
  std::memcpy(&whole, lanes, sizeof lanes);
#endif
}

// (multiplier * s) mod m for whole s and multiplier in 0 .. m - 1. The product is below 2^30 and
// exact; its quotient by m is a whole number only when the product is 0 and otherwise lies at
// least 1/m from one, far beyond the rounding of product * inverse, so the whole part of that is the
// floor of the quotient, and the remainder is exact.
// (Vectors pass by reference: the helpers are inlined into each instruction-set version.)
[[gnu::always_inline]] inline void multiply_mod(Vector& s, const Vector& multiplier, const SeedConstants& c) {
  const Vector product = s * multiplier;
  Vector whole;
  whole_part(product * c.inverse, whole);
  s = product - whole * c.modulus;
}

[[gnu::always_inline]] inline void add_quotient(const Vector& s, const SeedConstants& c, Vector& sum) {
  sum = sum + (s * c.high + s * c.low);
}

// The lanes of every seed at the seeds of draws 1 .. block after `seeds`.
[[gnu::always_inline]] inline void start_lanes(const int32_t* seeds, Vector (&lane)[3][vectors]) {
#pragma GCC unroll 3
  for (int g = 0; g < 3; ++g) {
    const SeedConstants& c = seed_constants[g];
    const Vector seed = Vector{} + static_cast<double>(seeds[g]);
#pragma GCC unroll 4
    for (int v = 0; v < vectors; ++v) {
      Vector start;
      std::memcpy(&start, &c.start[static_cast<std::size_t>(v * width)], sizeof start);
      lane[g][v] = seed;
      multiply_mod(lane[g][v], start, c);
    }
  }
}

// The draws of vector v of the lanes: (s1/m1 + s2/m2) + s3/m3 less its whole part. The sum lies
// in [0, 3), so subtracting its whole part (0, 1 or 2) is exact.
[[gnu::always_inline]] inline void vector_draws(const Vector (&lane)[3][vectors], int v, Vector& u) {
  Vector sum = lane[0][v] * seed_constants[0].high + lane[0][v] * seed_constants[0].low;
  add_quotient(lane[1][v], seed_constants[1], sum);
  add_quotient(lane[2][v], seed_constants[2], sum);
  Vector whole;
  whole_part(sum, whole);
  u = sum - whole;
}

// The block's draws from its lanes.
[[gnu::always_inline]] inline void block_draws(const Vector (&lane)[3][vectors], Vector (&u)[vectors]) {
#pragma GCC unroll 4
  for (int v = 0; v < vectors; ++v) vector_draws(lane, v, u[v]);
}

// Every lane one block of draws ahead.
[[gnu::always_inline]] inline void jump_lanes(Vector (&lane)[3][vectors]) {
  const Vector zero{};
#pragma GCC unroll 3
  for (int g = 0; g < 3; ++g) {
    const Vector jump = zero + seed_constants[g].jump;
#pragma GCC unroll 4
    for (int v = 0; v < vectors; ++v) multiply_mod(lane[g][v], jump, seed_constants[g]);
  }
}

// The seeds of the block's draw `last` (0 .. block - 1).
[[gnu::always_inline]] inline void seeds_of_draw(const Vector (&lane)[3][vectors], std::size_t last, int32_t* seeds) {
  for (int g = 0; g < 3; ++g) {
    double values[block];
    std::memcpy(values, lane[g], sizeof values);
    seeds[g] = static_cast<int32_t>(values[last]);
  }
}

// The draws into out[0 .. n-1] (n >= 1), and the seeds left as those of the last draw. The loops
// over seeds and vectors are unrolled so that every lane stays in a register. The instruction sets
// from SSE4.1 on round to a whole number in one instruction.
[[gnu::target_clones("avx512f", "avx2", "sse4.1", "default")]] void fill_lanes(int32_t* seeds, double* out,
                                                                               std::size_t n) {
  Vector lane[3][vectors];
  start_lanes(seeds, lane);
  for (std::size_t done = 0; done < n; done += block) {
    Vector u[vectors];
    block_draws(lane, u);
    if (n - done >= block) {
#pragma GCC unroll 4
      for (int v = 0; v < vectors; ++v) std::memcpy(out + done + v * width, &u[v], sizeof(Vector));
    } else {
      std::memcpy(out + done, u, (n - done) * sizeof(double));
    }
    if (n - done <= block) {
      // The last block: the seeds of its lane n - 1 - done are those of the last draw.
      seeds_of_draw(lane, n - 1 - done, seeds);
      return;
    }
    jump_lanes(lane);
  }
}

using Ints = int32_t __attribute__((vector_size(width * sizeof(int32_t))));

// The start of a block's targets: n - i and i in every lane, the block starting at exchange i + 1.
struct BlockStart {
  Vector remaining;
  Ints first;
};

[[gnu::always_inline]] inline BlockStart block_start(int32_t i, int32_t n) {
  return {Vector{} + static_cast<double>(n - i), Ints{} + i};
}

// target[k] = i + k + floor((n - i - k) u[k]) for the draws of vector v of the lanes, k = v width
// .. v width + width - 1: the positions exchanges i + k + 1 of a Fisher-Yates shuffle of n values
// swap with. The product and its truncation are those of one exchange at a time.
[[gnu::always_inline]] inline void lane_targets(const Vector (&lane)[3][vectors], int v, const BlockStart& start,
                                                int32_t* target) {
  const Vector lane_offset = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};
  const Ints lane_index = {0, 1, 2, 3, 4, 5, 6, 7};
  Vector u;
  vector_draws(lane, v, u);
  const Vector remaining = start.remaining - (lane_offset + static_cast<double>(v * width));
  const Ints t = __builtin_convertvector(remaining * u, Ints) + (start.first + (lane_index + v * width));
  std::memcpy(target + v * width, &t, sizeof t);
}

[[gnu::always_inline]] inline void exchange(uint8_t* values, int32_t i, int32_t t) {
  const uint8_t moved = values[t];
  values[t] = values[i];
  values[i] = moved;
}

// Exchanges 1 .. exchanges (1 <= exchanges < n) of a Fisher-Yates shuffle of values[0 .. n-1]
// with one draw each, and the seeds left as those of the last draw. The targets of a block are
// formed one block ahead of its exchanges, a vector of draws between every run of `width`
// exchanges: the arithmetic of the draws then runs alongside the loads and stores of the
// exchanges, and the exchanges read targets stored a block earlier.
[[gnu::target_clones("avx512f", "avx2", "sse4.1", "default")]] void shuffle_lanes(int32_t* seeds, uint8_t* values,
                                                                                  int32_t n, int32_t exchanges) {
  Vector lane[3][vectors];
  start_lanes(seeds, lane);
  alignas(64) int32_t target[2][block];
  const BlockStart first_block = block_start(0, n);
#pragma GCC unroll 4
  for (int v = 0; v < vectors; ++v) lane_targets(lane, v, first_block, target[0]);
  const int32_t blocks = (exchanges + block - 1) / block;
  for (int32_t b = 0; b + 1 < blocks; ++b) {
    const int32_t i = b * block;
    const int32_t* now = target[b % 2];
    int32_t* next = target[(b + 1) % 2];
    const BlockStart next_block = block_start(i + block, n);
#pragma GCC unroll 4
    for (int v = 0; v < vectors; ++v) {
#pragma GCC unroll 3
      for (int g = 0; g < 3; ++g) multiply_mod(lane[g][v], Vector{} + seed_constants[g].jump, seed_constants[g]);
      lane_targets(lane, v, next_block, next);
#pragma GCC unroll 8
      for (int k = v * width; k < (v + 1) * width; ++k) exchange(values, i + k, now[k]);
    }
  }
  // The last block: the lanes hold its seeds.
  const int32_t i = (blocks - 1) * block;
  seeds_of_draw(lane, static_cast<std::size_t>(exchanges - 1 - i), seeds);
  const int32_t* now = target[(blocks - 1) % 2];
  for (int32_t k = 0; k < exchanges - i; ++k) exchange(values, i + k, now[k]);
}

}  // namespace

bool seeds_in_range(int32_t seed1, int32_t seed2, int32_t seed3) {
  const int32_t seeds[3] = {seed1, seed2, seed3};
  for (int g = 0; g < 3; ++g)
    if (seeds[g] < 0 || seeds[g] >= generators[g].modulus) return false;
  return true;
}

void fill(int32_t& seed1, int32_t& seed2, int32_t& seed3, std::span<double> out) {
  if (out.empty()) return;
  int32_t seeds[3] = {seed1, seed2, seed3};
  fill_lanes(seeds, out.data(), out.size());
  seed1 = seeds[0];
  seed2 = seeds[1];
  seed3 = seeds[2];
}

void shuffle(int32_t& seed1, int32_t& seed2, int32_t& seed3, std::span<uint8_t> values, int64_t exchanges) {
  if (exchanges <= 0) return;
  int32_t seeds[3] = {seed1, seed2, seed3};
  shuffle_lanes(seeds, values.data(), static_cast<int32_t>(values.size()), static_cast<int32_t>(exchanges));
  seed1 = seeds[0];
  seed2 = seeds[1];
  seed3 = seeds[2];
}

void advance(int32_t& seed1, int32_t& seed2, int32_t& seed3, int64_t count) {
  // The multipliers a^count mod m of the last count asked for: callers skip the same number of
  // draws again and again.
  thread_local int64_t last_count = 0;
  thread_local int64_t multiplier[3] = {1, 1, 1};
  if (count != last_count) {
#pragma GCC unroll 3
    for (int g = 0; g < 3; ++g) multiplier[g] = power_mod(generators[g].multiplier, count, generators[g].modulus);
    last_count = count;
  }
  int32_t* seeds[3] = {&seed1, &seed2, &seed3};
  // Unrolled, so that every remainder is by a constant modulus.
#pragma GCC unroll 3
  for (int g = 0; g < 3; ++g)
    *seeds[g] = static_cast<int32_t>(multiplier[g] * *seeds[g] % generators[g].modulus);
}

}  // namespace parlix::rng_draws::lanes
