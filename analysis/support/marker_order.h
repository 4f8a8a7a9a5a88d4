// The search for the best orders of the model loci: those with the smallest total distance between
// neighbouring loci, by simulated annealing with segment reversals, keeping a set of the best
// distinct orders met.
#pragma once

#include <cstdint>
#include <span>

#include "host/core/farray.h"
#include "probability/rng_draws.h"

namespace parlix::analysis_support {

// Searches the orders of the L loci of the symmetric L x L `distance` matrix and keeps the K best
// distinct ones met (K = the size of score) in the columns of order (L x K) with their scores (the
// sum of the distances between neighbours). Every column starts as a random order; a kept order is
// stored with its first locus number below its last, and tag(i) is set to 1 for every column the
// search stores (the others keep the caller's values). Annealing: temperature 1000, cooled by 0.9
// after each of 100 stages; a stage makes at most 100 L proposals (reverse a random stretch; three
// uniform draws each) and ends after 10 L acceptances. With fewer than two loci there is nothing
// to order: every score is 0 and the columns stay as they are.
void find_candidate_orders(rng_draws::WichmannHill& stream, const FArray<double, 2>& distance, FArray<double, 1>& score,
                           FArray<int32_t, 1>& tag, FArray<int32_t, 2>& order);

// Stores path with score s in place of the worst kept order (column worst_index, score worst)
// unless the same path is kept already (a score within 1e-6 and equal entries), sets its tag to
// tag_value, and finds the new worst: the largest score, the last column on ties.
void update_best_orders(FArray<double, 1>& score, FArray<int32_t, 1>& tag, FArray<int32_t, 2>& order,
                        std::span<const int32_t> path, double s, double& worst, int32_t tag_value,
                        int32_t& worst_index);

// Reverses path(first..last) in place (1-based positions, first <= last).
void reverse_path(std::span<int32_t> path, int32_t last, int32_t first);

}  // namespace parlix::analysis_support
