// The pedigree outlier test of a fitted variance-component model and the goodness-of-fit tests of
// its pedigree p-values: each pedigree's residual quadratic form becomes a p-value, the pedigrees at
// or below the cut-off are listed, and empirical-distribution-function statistics test whether the
// p-values are a sample of the uniform distribution. Everything goes to the output file.
#pragma once

#include <cstdint>
#include <span>

#include "host/core/farray.h"

namespace parlix::scoring_engine {

// The EDF statistics of n deviates z(1) <= ... <= z(n) (sorted) and their modified forms.
struct EdfStatistics {
  int32_t n = 0;
  double d_plus = 0.0;   // max (i/n − z(i)), at least 0
  double d_minus = 0.0;  // max (z(i) − (i − 1)/n), at least 0
  double d = 0.0;        // max(D+, D−)
  double v = 0.0;        // Kuiper: D+ + D−
  double w2 = 0.0;       // Cramér-von Mises: Σ (z(i) − (2i − 1)/(2n))² + 1/(12n)
  double u2 = 0.0;       // Watson: W² − n (z̄ − 1/2)²
  double a2 = 0.0;       // Anderson-Darling: −n − Σ (2i − 1)(ln z(i) + ln(1 − z(n + 1 − i)))/n
  bool a2_terms_dropped = false;  // a term with z(i) <= 1e-10 or z(n + 1 − i) >= 1 was left out
  // Modified forms for a fully specified null distribution (A² is its own).
  double w2_modified = 0.0;  // (W² − 0.4/n + 0.6/n²)(1 + 1/n)
  double u2_modified = 0.0;  // (U² − 0.1/n + 0.1/n²)(1 + 0.8/n)
  double d_plus_modified = 0.0;  // × (√n + 0.12 + 0.11/√n), as D− and D
  double d_minus_modified = 0.0;
  double d_modified = 0.0;
  double v_modified = 0.0;  // × (√n + 0.155 + 0.24/√n)
};

// The statistics of the deviates (n >= 1), which are sorted in place.
EdfStatistics edf_statistics(std::span<double> deviates);

// For each pedigree p not "SKIPPED", with q = quadratic_form[p − 1] and n = degrees_of_freedom[p − 1]
// (a fit's per-pedigree results, optimize::FitResult): the p-value
// chisquare_tail(q, n), or under the t model 1 − fdist(n, t_parameter, q/n); the introduction, a
// row for each p-value at or below pedigree_cut_point, then edf_tests of the p-values. A pedigree
// with n = 0 (no measured value of a non-proband: it contributes nothing to the likelihood) has no
// p-value, no row and no part in the tests.
void pedigree_test(std::span<const double> quadratic_form, std::span<const int32_t> degrees_of_freedom,
                   double t_parameter);

// The EDF report of the deviates (sorted in place): the statistics with their modified forms
// against the table of upper points, the small-sample (n <= 5) and zero-or-one warnings, and the
// binomial tests of the numbers of deviates at or below 0.10, 0.05 and 0.01. Without deviates the
// line " NO PEDIGREE P-VALUES ARE AVAILABLE FOR THE GOODNESS-OF-FIT TESTS." alone.
void edf_tests(FArray<double, 1>& deviates);

}  // namespace parlix::scoring_engine
