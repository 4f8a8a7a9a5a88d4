// Long runs of the Wichmann-Hill stream computed many draws at a time.
//
// Each of the three seeds steps as s -> a s mod m, so the seed k draws ahead is a^k s mod m:
// exact whole-number arithmetic. Lanes of a vector start at the seeds of draws t+1, t+2, ...,
// t+L and each step jumps them all L draws ahead, so the lanes give the draws in stream order.
// Every value is the one the draw-by-draw stream gives, bit for bit: the seed quotients s / m
// are formed exactly as correctly rounded divisions would give them, and the sum and its
// fraction in the same operations and order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace parlix::rng_draws::lanes {

// The instruction sets the lanes have code for, narrowest first: vectors of two, two, four and
// eight draws. Every path gives the same values bit for bit; the build option PARLIX_LANES leaves
// out the paths wider than the one it names.
enum class LanePath { sse2, sse4_1, avx2, avx512f };

// The name of a path as the build option takes it: "sse2", "sse4.1", "avx2" or "avx512f".
const char* path_name(LanePath path);

// The paths of this build that this processor runs, narrowest first.
std::vector<LanePath> runnable_paths();

// The path fill and shuffle run on: the widest runnable one unless use_path chose another.
LanePath active_path();

// Makes fill and shuffle run on `path` from now on, so that tests and benchmarks can reach every
// path the processor runs. False, and nothing changed, when the path is not one of runnable_paths().
bool use_path(LanePath path);

// True when every seed lies in 0 .. m - 1 of its generator, where the jump-ahead arithmetic
// holds; seeds outside it are left to the draw-by-draw stream.
bool seeds_in_range(int32_t seed1, int32_t seed2, int32_t seed3);

// The next out.size() uniforms from the seeds, which must be in range; afterwards the seeds are
// those of the last draw.
void fill(int32_t& seed1, int32_t& seed2, int32_t& seed3, std::span<double> out);

// Exchanges 1 .. exchanges (exchanges < values.size(), below 2^31) of a Fisher-Yates shuffle of
// values, for seeds in range: exchange i + 1 (i from 0) swaps values[i] with values[i + floor((n - i)
// u)], n = values.size() and u the next draw. Afterwards the seeds are those of the last draw.
void shuffle(int32_t& seed1, int32_t& seed2, int32_t& seed3, std::span<uint8_t> values, int64_t exchanges);

// The seeds `count` draws ahead (count >= 0), for seeds in range.
void advance(int32_t& seed1, int32_t& seed2, int32_t& seed3, int64_t count);

}  // namespace parlix::rng_draws::lanes
