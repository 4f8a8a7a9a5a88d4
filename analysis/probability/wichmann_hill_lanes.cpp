#include "probability/wichmann_hill_lanes.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>

// The widest instruction set the lanes are built for (a LanePath value); the build option
// PARLIX_LANES sets it, so that the narrower paths can be measured and tested on any machine.
#ifndef PARLIX_LANES_WIDEST
#define PARLIX_LANES_WIDEST 3
#endif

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

struct Generator {
  int64_t multiplier;
  int64_t modulus;
};
constexpr Generator generators[3] = {{171, 30269}, {172, 30307}, {170, 30323}};

// Vectors of `width` draws and of their integer targets (spelled out per width: GCC takes no vector
// size that depends on a template parameter).
template <int width>
struct VectorTypes;
template <>
struct VectorTypes<2> {
  using Vector = double __attribute__((vector_size(16)));
  using Ints = int32_t __attribute__((vector_size(8)));
};
template <>
struct VectorTypes<4> {
  using Vector = double __attribute__((vector_size(32)));
  using Ints = int32_t __attribute__((vector_size(16)));
};
template <>
struct VectorTypes<8> {
  using Vector = double __attribute__((vector_size(64)));
  using Ints = int32_t __attribute__((vector_size(32)));
};

// The lanes as one instruction set holds them: `width` draws in a vector of its registers, and
// `vectors` independent vectors per seed, so that the latency of one jump hides behind the others
// while every lane stays in a register. `rounds` tells whether it rounds a vector to whole numbers
// in one instruction. `spare_registers` tells whether its registers hold the constants of all three
// seeds beside the lanes (32 registers); with 16 the lanes fill most of them, and a shuffle then
// jumps all vectors of one seed in a row, so that the seed's constants serve them all.
template <int width_, int vectors_, bool rounds_, bool spare_registers_>
struct Shape {
  static constexpr int width = width_;
  static constexpr int vectors = vectors_;
  static constexpr int block = width * vectors;  // draws per jump
  static constexpr bool rounds = rounds_;
  static constexpr bool spare_registers = spare_registers_;
  using Vector = typename VectorTypes<width>::Vector;
  using Ints = typename VectorTypes<width>::Ints;
};

// The constants of one seed for the lanes.
struct SeedConstants {
  double modulus;
  double inverse;  // 1/m rounded
  // s / m as s * high + s * low: high holds 1/m to 38 significant bits, so s * high is exact for
  // s < 2^15, and low is the rest of 1/m rounded. For every s in 0 .. m - 1 of the three
  // generators this sum (rounded once, or fused into one multiply-add) is the correctly rounded
  // quotient, the value s / m gives.
  double high;
  double low;
};

constexpr SeedConstants constants_of(const Generator& g) {
  constexpr double two_to_52 = 4503599627370496.0;
  SeedConstants c{};
  const auto m = static_cast<double>(g.modulus);
  c.modulus = m;
  c.inverse = 1.0 / m;
  c.high = static_cast<double>(static_cast<int64_t>(two_to_52 / m)) / two_to_52;
  c.low = (1.0 - c.high * m) / m;  // 1 - high m is exact
  return c;
}

constexpr SeedConstants seed_constants[3] = {constants_of(generators[0]), constants_of(generators[1]),
                                             constants_of(generators[2])};

// The multipliers of one seed for lanes of `block` draws.
template <int block>
struct BlockMultipliers {
  double jump;                      // a^block mod m
  std::array<double, block> start;  // a^(k + 1) mod m for lane k
};

template <int block>
constexpr BlockMultipliers<block> multipliers_of(const Generator& g) {
  BlockMultipliers<block> b{};
  b.jump = static_cast<double>(power_mod(g.multiplier, block, g.modulus));
  for (int k = 0; k < block; ++k)
    b.start[static_cast<std::size_t>(k)] = static_cast<double>(power_mod(g.multiplier, k + 1, g.modulus));
  return b;
}

template <int block>
constexpr BlockMultipliers<block> block_multipliers[3] = {
    multipliers_of<block>(generators[0]), multipliers_of<block>(generators[1]), multipliers_of<block>(generators[2])};

// The whole part of every lane of x, whose lanes lie in 0 .. 2^31 - 1. Where the instruction set
// rounds in one instruction: compilers without the element-wise floor take it lane by lane, a loop
// they turn into that same instruction (this file is compiled without trapping math, which they
// otherwise keep the loop scalar for). Elsewhere truncation to integers and back, which is the
// floor for lanes that are not negative.
// (Vectors pass by reference: the helpers are inlined into each instruction set's functions.)
template <class S>
[[gnu::always_inline]] inline void whole_part(const typename S::Vector& x, typename S::Vector& whole) {
  if constexpr (S::rounds) {
#if __has_builtin(__builtin_elementwise_floor)
    whole = __builtin_elementwise_floor(x);
#else
    double lanes[S::width];
    std::memcpy(lanes, &x, sizeof lanes);
    for (double& lane : lanes) lane = __builtin_floor(lane);
    std::memcpy(&whole, lanes, sizeof lanes);
#endif
  } else {
    whole = __builtin_convertvector(__builtin_convertvector(x, typename S::Ints), typename S::Vector);
  }
}

// (multiplier * s) mod m for whole s and multiplier in 0 .. m - 1. The product is below 2^30 and
// exact; its quotient by m is a whole number only when the product is 0 and otherwise lies at
// least 1/m from one, far beyond the rounding of product * inverse, so the whole part of that is the
// floor of the quotient, and the remainder is exact.
template <class S>
[[gnu::always_inline]] inline void multiply_mod(typename S::Vector& s, const typename S::Vector& multiplier,
                                                const SeedConstants& c) {
  const typename S::Vector product = s * multiplier;
  typename S::Vector whole;
  whole_part<S>(product * c.inverse, whole);
  s = product - whole * c.modulus;
}

template <class S>
using Lanes = typename S::Vector[3][S::vectors];

// The lanes of every seed at the seeds of draws 1 .. block after `seeds`.
template <class S>
[[gnu::always_inline]] inline void start_lanes(const int32_t* seeds, Lanes<S>& lane) {
#pragma GCC unroll 3
  for (int g = 0; g < 3; ++g) {
    const auto& b = block_multipliers<S::block>[g];
    const typename S::Vector seed = typename S::Vector{} + static_cast<double>(seeds[g]);
#pragma GCC unroll 8
    for (int v = 0; v < S::vectors; ++v) {
      typename S::Vector start;
      std::memcpy(&start, &b.start[static_cast<std::size_t>(v * S::width)], sizeof start);
      lane[g][v] = seed;
      multiply_mod<S>(lane[g][v], start, seed_constants[g]);
    }
  }
}

// Every lane one block of draws ahead, the vectors of one seed in a row.
template <class S>
[[gnu::always_inline]] inline void jump_lanes(Lanes<S>& lane) {
#pragma GCC unroll 3
  for (int g = 0; g < 3; ++g) {
    const typename S::Vector jump = typename S::Vector{} + block_multipliers<S::block>[g].jump;
#pragma GCC unroll 8
    for (int v = 0; v < S::vectors; ++v) multiply_mod<S>(lane[g][v], jump, seed_constants[g]);
  }
}

// Vector v of the lanes one block of draws ahead.
template <class S>
[[gnu::always_inline]] inline void jump_vector(Lanes<S>& lane, int v) {
#pragma GCC unroll 3
  for (int g = 0; g < 3; ++g)
    multiply_mod<S>(lane[g][v], typename S::Vector{} + block_multipliers<S::block>[g].jump, seed_constants[g]);
}

// The draws of vector v of the lanes: (s1/m1 + s2/m2) + s3/m3 less its whole part. The sum lies
// in [0, 3), so subtracting its whole part (0, 1 or 2) is exact.
template <class S>
[[gnu::always_inline]] inline void vector_draws(const Lanes<S>& lane, int v, typename S::Vector& u) {
  typename S::Vector sum = lane[0][v] * seed_constants[0].high + lane[0][v] * seed_constants[0].low;
#pragma GCC unroll 2
  for (int g = 1; g < 3; ++g)
    sum = sum + (lane[g][v] * seed_constants[g].high + lane[g][v] * seed_constants[g].low);
  typename S::Vector whole;
  whole_part<S>(sum, whole);
  u = sum - whole;
}

// The seeds of the block's draw `last` (0 .. block - 1).
template <class S>
[[gnu::always_inline]] inline void seeds_of_draw(const Lanes<S>& lane, std::size_t last, int32_t* seeds) {
  for (int g = 0; g < 3; ++g) {
    double values[S::block];
    std::memcpy(values, lane[g], sizeof values);
    seeds[g] = static_cast<int32_t>(values[last]);
  }
}

// The draws into out[0 .. n-1] (n >= 1), and the seeds left as those of the last draw. The loops
// over seeds and vectors are unrolled so that every lane stays in a register.
template <class S>
[[gnu::always_inline]] inline void fill_lanes(int32_t* seeds, double* out, std::size_t n) {
  Lanes<S> lane;
  start_lanes<S>(seeds, lane);
  for (std::size_t done = 0; done < n; done += S::block) {
    typename S::Vector u[S::vectors];
#pragma GCC unroll 8
    for (int v = 0; v < S::vectors; ++v) vector_draws<S>(lane, v, u[v]);
    if (n - done >= S::block) {
#pragma GCC unroll 8
      for (int v = 0; v < S::vectors; ++v) std::memcpy(out + done + v * S::width, &u[v], sizeof(typename S::Vector));
    } else {
      std::memcpy(out + done, u, (n - done) * sizeof(double));
    }
    if (n - done <= S::block) {
      // The last block: the seeds of its lane n - 1 - done are those of the last draw.
      seeds_of_draw<S>(lane, n - 1 - done, seeds);
      return;
    }
    jump_lanes<S>(lane);
  }
}

// target[k] = i + k + floor((n - i - k) u[k]) for the draws of vector v of the lanes, k = v width
// .. v width + width - 1, the block starting at exchange i + 1: the positions exchanges i + k + 1
// of a Fisher-Yates shuffle of n values swap with. The product and its truncation are those of
// one exchange at a time.
template <class S>
[[gnu::always_inline]] inline void lane_targets(const Lanes<S>& lane, int v, int32_t i, int32_t n, int32_t* target) {
  typename S::Vector lane_offset;
  typename S::Ints lane_index;
  for (int k = 0; k < S::width; ++k) {
    lane_offset[k] = k;
    lane_index[k] = k;
  }
  typename S::Vector u;
  vector_draws<S>(lane, v, u);
  const int32_t first = i + v * S::width;
  const typename S::Vector remaining = static_cast<double>(n - first) - lane_offset;
  const typename S::Ints t = __builtin_convertvector(remaining * u, typename S::Ints) + (first + lane_index);
  std::memcpy(target + v * S::width, &t, sizeof t);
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
template <class S>
[[gnu::always_inline]] inline void shuffle_lanes(int32_t* seeds, uint8_t* values, int32_t n, int32_t exchanges) {
  constexpr int32_t block = S::block;
  Lanes<S> lane;
  start_lanes<S>(seeds, lane);
  alignas(64) int32_t target[2][block];
#pragma GCC unroll 8
  for (int v = 0; v < S::vectors; ++v) lane_targets<S>(lane, v, 0, n, target[0]);
  const int32_t blocks = (exchanges + block - 1) / block;
  for (int32_t b = 0; b + 1 < blocks; ++b) {
    const int32_t i = b * block;
    const int32_t* now = target[b % 2];
    int32_t* next = target[(b + 1) % 2];
    if constexpr (!S::spare_registers) jump_lanes<S>(lane);
#pragma GCC unroll 8
    for (int v = 0; v < S::vectors; ++v) {
      if constexpr (S::spare_registers) jump_vector<S>(lane, v);
      lane_targets<S>(lane, v, i + block, n, next);
#pragma GCC unroll 8
      for (int k = v * S::width; k < (v + 1) * S::width; ++k) exchange(values, i + k, now[k]);
    }
  }
  // The last block: the lanes hold its seeds.
  const int32_t i = (blocks - 1) * block;
  seeds_of_draw<S>(lane, static_cast<std::size_t>(exchanges - 1 - i), seeds);
  const int32_t* now = target[(blocks - 1) % 2];
  for (int32_t k = 0; k < exchanges - i; ++k) exchange(values, i + k, now[k]);
}

// Each instruction set's shape of the lanes and its copy of the lane code: vectors as wide as its
// registers (AVX2 thus needs no conversion or move of single lanes), four of them per seed.
using BaselineShape = Shape<2, 4, false, false>;
using Sse41Shape = Shape<2, 4, true, false>;
using Avx2Shape = Shape<4, 4, true, false>;
using Avx512Shape = Shape<8, 4, true, true>;

// One call of the lanes: the next `count` draws into `out`, or, when `values` is set, exchanges
// 1 .. count of a Fisher-Yates shuffle of values[0 .. n-1]; the seeds are those of the last draw
// afterwards.
struct LaneCall {
  int32_t* seeds;
  double* out;
  uint8_t* values;
  int32_t n;
  std::size_t count;
};

template <class S>
[[gnu::always_inline]] inline void run_lanes(const LaneCall& call) {
  if (call.values == nullptr)
    fill_lanes<S>(call.seeds, call.out, call.count);
  else
    shuffle_lanes<S>(call.seeds, call.values, call.n, static_cast<int32_t>(call.count));
}

void lanes_sse2(const LaneCall& call) { run_lanes<BaselineShape>(call); }
#if PARLIX_LANES_WIDEST >= 1
[[gnu::target("sse4.1")]] void lanes_sse4_1(const LaneCall& call) { run_lanes<Sse41Shape>(call); }
#endif
#if PARLIX_LANES_WIDEST >= 2
[[gnu::target("avx2")]] void lanes_avx2(const LaneCall& call) { run_lanes<Avx2Shape>(call); }
#endif
#if PARLIX_LANES_WIDEST >= 3
[[gnu::target("avx512f")]] void lanes_avx512f(const LaneCall& call) { run_lanes<Avx512Shape>(call); }
#endif

struct PathCode {
  LanePath path;
  void (*run)(const LaneCall& call);
};

// The paths of this build, narrowest first.
constexpr PathCode built_paths[] = {
    {LanePath::sse2, lanes_sse2},
#if PARLIX_LANES_WIDEST >= 1
    {LanePath::sse4_1, lanes_sse4_1},
#endif
#if PARLIX_LANES_WIDEST >= 2
    {LanePath::avx2, lanes_avx2},
#endif
#if PARLIX_LANES_WIDEST >= 3
    {LanePath::avx512f, lanes_avx512f},
#endif
};

bool processor_runs(LanePath path) {
  __builtin_cpu_init();
  switch (path) {
    case LanePath::sse2: return true;
    case LanePath::sse4_1: return __builtin_cpu_supports("sse4.1");
    case LanePath::avx2: return __builtin_cpu_supports("avx2");
    case LanePath::avx512f: return __builtin_cpu_supports("avx512f");
  }
  return false;
}

const PathCode* widest_runnable() {
  static const PathCode* const widest = [] {
    const PathCode* found = &built_paths[0];
    for (const PathCode& code : built_paths)
      if (processor_runs(code.path)) found = &code;
    return found;
  }();
  return widest;
}

// The path chosen by use_path, null while none is.
std::atomic<const PathCode*> chosen_path{nullptr};

const PathCode& active() {
  const PathCode* chosen = chosen_path.load(std::memory_order_relaxed);
  return chosen != nullptr ? *chosen : *widest_runnable();
}

}  // namespace

const char* path_name(LanePath path) {
  switch (path) {
    case LanePath::sse2: return "sse2";
    case LanePath::sse4_1: return "sse4.1";
    case LanePath::avx2: return "avx2";
    case LanePath::avx512f: return "avx512f";
  }
  return "";
}

std::vector<LanePath> runnable_paths() {
  std::vector<LanePath> paths;
  for (const PathCode& code : built_paths)
    if (processor_runs(code.path)) paths.push_back(code.path);
  return paths;
}

LanePath active_path() { return active().path; }

bool use_path(LanePath path) {
  for (const PathCode& code : built_paths) {
    if (code.path == path && processor_runs(path)) {
      chosen_path.store(&code, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

bool seeds_in_range(int32_t seed1, int32_t seed2, int32_t seed3) {
  const int32_t seeds[3] = {seed1, seed2, seed3};
  for (int g = 0; g < 3; ++g)
    if (seeds[g] < 0 || seeds[g] >= generators[g].modulus) return false;
  return true;
}

void fill(int32_t& seed1, int32_t& seed2, int32_t& seed3, std::span<double> out) {
  if (out.empty()) return;
  int32_t seeds[3] = {seed1, seed2, seed3};
  active().run({seeds, out.data(), nullptr, 0, out.size()});
  seed1 = seeds[0];
  seed2 = seeds[1];
  seed3 = seeds[2];
}

void shuffle(int32_t& seed1, int32_t& seed2, int32_t& seed3, std::span<uint8_t> values, int64_t exchanges) {
  if (exchanges <= 0) return;
  int32_t seeds[3] = {seed1, seed2, seed3};
  active().run({seeds, nullptr, values.data(), static_cast<int32_t>(values.size()), static_cast<std::size_t>(exchanges)});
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
