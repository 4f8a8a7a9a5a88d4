// Dense matrix routines of the host: sweeps, inversion, factorisations, orthonormalisation and
// the singular value decomposition that the regressions, score tests, model fits and random
// deviates call. Matrices are column-major FArray<double, 2> and are indexed from 1 whatever
// their own lower bounds; a square matrix is n x n with n = size(1). Operations that can fail
// report it in an int32_t error (0 on success, one of the codes below otherwise); nothing throws.
// The tolerances written next to each operation decide which inputs are refused; the user-facing
// account of them is docs/linear-algebra.md.
//
// In checked builds (PARLIX_BOUNDS_CHECK) a rectangular matrix given to a routine for square
// ones, or a pivot outside 1..n, stops the program like an index outside an array's bounds.
#pragma once

#include <cstdint>

#include "farray.h"

namespace parlix::linear_algebra {

// Error codes.
inline constexpr int32_t error_not_finite = 1;  // an entry that is read is infinite or not a number
inline constexpr int32_t error_singular = 2;    // not positive definite, or a pivot/eigenvalue/column too small
inline constexpr int32_t error_inaccurate = 3;  // no convergence, or the solution fails its residual check

// The sweep operator on pivot k of the symmetric matrix a, both triangles read and written.
// Forward (inverse false), with d = a(k,k):
//   a(i,j) -= a(i,k)·a(k,j)/d for i, j ≠ k;  a(i,k) = a(k,i) = a(i,k)/d;  a(k,k) = −1/d.
// Inverse (true) undoes a forward sweep on the same pivot, with p = a(k,k):
//   a(i,j) -= a(i,k)·a(k,j)/p;  a(i,k) = a(k,i) = −a(i,k)/p;  a(k,k) = −1/p.
// After forward sweeps on pivots 1..n of [[A, b], [b′, c]] the leading block holds −A⁻¹, the
// border A⁻¹b and the corner c − b′A⁻¹b; pivots commute. There is no pivot test: the caller
// tests or floors each pivot (a zero pivot gives infinities, a NaN pivot NaNs, nothing stops).
// A matrix that is exactly symmetric stays exactly symmetric. O(n²), no allocation.
void sweep(FArray<double, 2>& a, int32_t k, bool inverse);

// The same operator on the symmetric matrix held in the upper triangle and the diagonal: entry
// (i, j) is read from a(min(i,j), max(i,j)) and only those entries are written; the strict lower
// triangle is left bit for bit. The upper triangle comes out as sweep() leaves it. No allocation
// once a thread has swept a matrix of this size (a work row of n doubles is kept per thread).
void half_sweep(FArray<double, 2>& a, int32_t k, bool inverse);

// Copies the upper triangle into the lower: a(j, i) = a(i, j) for i < j. The view form takes one
// slice of a three-dimensional array (FArray<double, 3>::slice).
void symmetrize(FArray<double, 2>& a);
void symmetrize(FMatrixView<double> a);

// Replaces the symmetric matrix a (both triangles set; the lower one is decomposed) by its inverse,
// exactly symmetric, through a symmetric eigen-decomposition a = V·diag(λ)·Vᵀ; log_det is the
// natural logarithm of the determinant of the a passed in, Σ ln λ. Refused, with a left as it
// came and log_det set to NaN:
//   error_not_finite  an entry of a is not finite;
//   error_singular    min λ ≤ 0, or min λ ≤ 1e-12 · max λ (a condition number of 1e12 or more);
//   error_inaccurate  the eigen-solver did not converge.
// Accuracy: ‖a·a⁻¹ − I‖ ≈ 1e-16 · n · (max λ / min λ). A 0 x 0 matrix gives log_det = 0.
void invert_by_jacobi(FArray<double, 2>& a, double& log_det, int32_t& error);

// Cholesky factor of the symmetric matrix a, of which only the lower triangle and the diagonal
// are read. On success (error = 0) the lower triangle and the diagonal hold L with L·Lᵀ = a and
// the strict upper triangle is left as it was. error = error_not_finite when an entry of the
// lower triangle is not finite; error = error_singular when a is not positive definite (a pivot
// at or below 0 on the way). On error the lower triangle may be partly overwritten.
void cholesky(FArray<double, 2>& a, int32_t& error);

// Orthonormalises the columns of a (m x n, n ≤ m) in place, in column order: column j is made
// orthogonal to columns 1..j−1 and normalised, so columns 1..j span what the first j columns
// spanned. Modified Gram-Schmidt with one re-orthogonalisation pass per column, which keeps
// aᵀa = I to about 1e-15 · m however close to dependent the columns are. No pivoting: the order
// of the columns is the caller's. Refused (a then partly orthonormalised):
//   error_not_finite  a column holds a value that is not finite;
//   error_singular    a column's remaining norm is 0 or below 1e-10 × its norm as given
//                     (it depends on the earlier columns; always so for column m + 1 onward).
void gram_schmidt(FArray<double, 2>& a, int32_t& error);

// The size(u) x size(v) matrix with entry (i, j) = u(i)·v(j) (elements of u and v taken in order).
FArray<double, 2> outer_product(const FArray<double, 1>& u, const FArray<double, 1>& v);

// Solves a·x = b for the symmetric n x n matrix a, reading only its lower triangle and diagonal;
// a and b are left as they came. x is (re)allocated to 1..n unless it already has n elements.
// Method: LDLᵀ with symmetric diagonal pivoting (positive semi-definite and most indefinite
// matrices) of s·a·s, s the diagonal of 1/√|a(k,k)| (1 where a(k,k) is 0): every unknown is
// measured in units of its own diagonal entry, so the units of the unknowns change neither the
// solution nor the verdict. Refused, with x unspecified:
//   error_not_finite  an entry of the lower triangle of a, or of b, is not finite;
//   error_singular    a pivot |D(k)| of s·a·s ≤ 1e-12 · max |D| (singular or nearly so);
//   error_inaccurate  the normwise backward error of the scaled system, ‖s·a·s·y − s·b‖∞ /
//                     (‖s·a·s‖∞·‖y‖∞ + ‖s·b‖∞) with x = s·y, exceeds 1e-10, or x is not finite
//                     (an indefinite matrix the factorisation cannot handle is refused, never
//                     answered wrongly).
// An accepted x has a relative error of about 1e-16 · n · cond(s·a·s).
void symmetric_solve(FArray<double, 2>& a, FArray<double, 1>& b, FArray<double, 1>& x, int32_t& error);

// Singular value decomposition x = U·diag(w)·Vᵀ of the leading m x n block of x, which is not
// changed. w(1..n) comes back in decreasing order, with w(q) = 0 for q > min(m, n); the columns of
// v(1..n, 1..n) are the right singular vectors in the same order, each with its sign fixed so
// that its entry of largest magnitude (the first such) is positive. For a repeated or zero
// singular value the basis of its space is the library's choice. An entry of x that is not finite,
// or a decomposition that does not converge, makes every w and v NaN. w needs n elements, v at
// least n x n (v's leading n x n block is written).
// Accuracy: |w(q) − exact| ≈ 1e-16 · max(m,n) · w(1); a column of v to about 1e-16 · w(1) / gap.
void svdcmp(const FArray<double, 2>& x, FArray<double, 1>& w, FArray<double, 2>& v, int32_t m, int32_t n);

}  // namespace parlix::linear_algebra
