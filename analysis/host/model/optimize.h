// The host's parameter optimiser. search() fits the parameters of the scoring engine's vector `par`
// under the configuration as it stands; every mode evaluates its criterion through one loop over
// the pedigrees that are not "SKIPPED" (the cursor cfg.pedigree set to each in turn), summing the
// per-pedigree value, score and information.
//
// Least-squares mode (option 100, parameters = mean_parameters): the criterion is half the
// copy-weighted residual sum of squares of the least-squares pass. The problem is quadratic, so one
// solve of the normal equations at par = 0, subject to the rows of `constraint` (over the first
// `parameters` columns; rows that are zero there concern other parameters and are left out) with
// right-hand sides `constraint_value`, is exact: the bordered matrix
//   [[H + C′C, C′, −g + C′d], [C, 0, d], [·, ·, 0]]
// is swept on every pivot, a pivot of the H block counting as singular at or below 1e-12 times its
// diagonal before the sweeps and a constraint pivot at or below 1e-12 times its value after the H
// block. One more evaluation at the solution confirms it: the sum of squares must not rise and the
// gradient, projected on the null space of the constraints, must vanish to 1e-8 of the gradient at
// par = 0. Without any information (no usable value, or no predictor) the estimates are 0.
// The residual standard deviation of every trait is left in its variable's `scale`.
#pragma once

#include <cstdint>

namespace parlix::optimize {

inline constexpr int32_t search_singular = 1;       // no unique solution, even with the constraints
inline constexpr int32_t search_inaccurate = 2;     // the solution failed its confirmation
inline constexpr int32_t search_not_available = 3;  // a mode this build does not contain

// Runs the mode of cfg.option and leaves the estimates in se.saved_par ((re)sized to `parameters`)
// and in par(1..parameters) (grown to `parameters` when shorter); se.fisher_information stays
// allocated. Returns 0, or one of the codes above with saved_par(1..parameters) not a number.
// Writes nothing in the least-squares mode.
[[nodiscard]] int32_t search();

}  // namespace parlix::optimize
