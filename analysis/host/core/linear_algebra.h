// Dense matrix routines of the host: sweeps, inversion, factorisations, orthonormalisation and
// the singular value decomposition that the regressions, score tests, model fits and random
// deviates call. Matrices are column-major FArray<double, 2> and are indexed from 1 whatever
// their own lower bounds; square matrices are n x n with n = size(1). Operations that can fail
// report it in an int32_t error (0 on success, one of the codes below otherwise); nothing throws.
// The tolerances written next to each operation decide which inputs are refused; the user-facing
// account of them is docs/linear-algebra.md.
#pragma once

#include <cstdint>

#include "farray.h"

namespace parlix::linear_algebra {

// Error codes.
inline constexpr int32_t error_not_finite = 1;  // an entry that is read is infinite or not a number
inline constexpr int32_t error_singular = 2;    // not positive definite, or a pivot/eigenvalue/column too small
inline constexpr int32_t error_inaccurate = 3;  // the solution fails its residual check

// Cholesky factor of the symmetric matrix a, of which only the lower triangle and the diagonal
// are read. On success (error = 0) the lower triangle and the diagonal hold L with L·Lᵀ = a and
// the strict upper triangle is left as it was. error = error_not_finite when an entry of the
// lower triangle is not finite; error = error_singular when a is not positive definite (a pivot
// at or below 0 on the way). On error the lower triangle may be partly overwritten.
void cholesky(FArray<double, 2>& a, int32_t& error);

}  // namespace parlix::linear_algebra
