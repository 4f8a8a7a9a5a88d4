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

// Adding and subtracting 1.5 * 2^52 rounds a double below 2^51 in magnitude to a whole number.
constexpr double round_shift = 6755399441055744.0;

// The whole part of every lane of x, no lane lying within 1/2^20 of a whole number unless it is
// 0: one rounding instruction from SSE4.1 on where the compiler has the element-wise floor; else
// x less 1/2 rounded to the nearest whole number by the shift, which is the same number.
[[gnu::always_inline]] inline void floor_of_quotients(const Vector& x, Vector& whole) {
#if __has_builtin(__builtin_elementwise_floor)
  whole = __builtin_elementwise_floor(x);
#else
  whole = ((x - 0.5) + round_shift) - round_shift;
#endif
}

// The whole part (0, 1 or 2) of every lane of a sum in [0, 3): the rounding instruction, or two
// compares where the compiler has no element-wise floor.
[[gnu::always_inline]] inline void whole_part_below_three(const Vector& sum, Vector& whole) {
#if __has_builtin(__builtin_elementwise_floor)
  whole = __builtin_elementwise_floor(sum);
#else
  const Vector zero{};
  whole = sum >= zero + 2.0 ? zero + 2.0 : sum >= zero + 1.0 ? zero + 1.0 : zero;
#endif
}

// (multiplier * s) mod m for whole s and multiplier in 0 .. m - 1. The product is below 2^30 and
// exact; its quotient by m is a whole number only when the product is 0 and otherwise lies at
// least 1/m from one, far beyond the rounding of product * inverse, so the floor of that is the
// floor of the quotient (one rounding instruction), and the remainder is exact.
// (Vectors pass by reference: the helpers are inlined into each instruction-set version.)
[[gnu::always_inline]] inline void multiply_mod(Vector& s, const Vector& multiplier, const SeedConstants& c) {
  const Vector product = s * multiplier;
  Vector whole;
  floor_of_quotients(product * c.inverse, whole);
  s = product - whole * c.modulus;
}

[[gnu::always_inline]] inline void add_quotient(const Vector& s, const SeedConstants& c, Vector& sum) {
  sum = sum + (s * c.high + s * c.low);
}

// The draws into out[0 .. n-1] (n >= 1), and the seeds left as those of the last draw. The loops
// over seeds and vectors are unrolled so that every lane stays in a register. The instruction sets
// from SSE4.1 on round to a whole number in one instruction.
[[gnu::target_clones("avx512f", "avx2", "sse4.1", "default")]] void fill_lanes(int32_t* seeds, double* out,
                                                                               std::size_t n) {
  Vector lane[3][vectors];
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
  const Vector zero{};
  for (std::size_t done = 0; done < n; done += block) {
    Vector u[vectors];
#pragma GCC unroll 4
    for (int v = 0; v < vectors; ++v) {
      // (s1/m1 + s2/m2) + s3/m3, the first term added to zero unchanged.
      Vector sum = zero;
#pragma GCC unroll 3
      for (int g = 0; g < 3; ++g) add_quotient(lane[g][v], seed_constants[g], sum);
      // The sum lies in [0, 3); subtracting its whole part (0, 1 or 2) is exact.
      Vector whole;
      whole_part_below_three(sum, whole);
      u[v] = sum - whole;
    }
    if (n - done >= block) {
#pragma GCC unroll 4
      for (int v = 0; v < vectors; ++v) std::memcpy(out + done + v * width, &u[v], sizeof(Vector));
    } else {
      std::memcpy(out + done, u, (n - done) * sizeof(double));
    }
    if (n - done <= block) {
      // The last block: the seeds of its lane n - 1 - done are those of the last draw.
      const std::size_t last = n - 1 - done;
      for (int g = 0; g < 3; ++g) {
        double values[block];
        std::memcpy(values, lane[g], sizeof values);
        seeds[g] = static_cast<int32_t>(values[last]);
      }
      return;
    }
#pragma GCC unroll 3
    for (int g = 0; g < 3; ++g) {
      const Vector jump = zero + seed_constants[g].jump;
#pragma GCC unroll 4
      for (int v = 0; v < vectors; ++v) multiply_mod(lane[g][v], jump, seed_constants[g]);
    }
  }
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
