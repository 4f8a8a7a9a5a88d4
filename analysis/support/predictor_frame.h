// The frame in which the regressions of unrelated persons fit: every predictor measured from its
// mean in units of its spread.
//
// A model is the same whatever origin and units its covariates are written in: a covariate x + c
// or s x spans, with the intercept, what x spans, and only the meaning of the coefficients
// changes. The arithmetic of a fit is not the same: AGE written as 1E+8 + AGE leaves in the
// information of a fit an entry 1E+16 times the square of AGE's spread beside the intercept's, and
// in every linear predictor the difference of two numbers 1E+8 times the effect, so that a
// p-value comes out changed, or the fit is refused as singular. In the frame each varying
// predictor has mean 0 and spread 1, the arithmetic sees the data's own variation, and the
// coefficients are taken back to the user's units after the fit.
//
// The frame changes the basis of the design, z = x T with T invertible, so the columns of z span
// what those of x span: fitted values, residuals, log-likelihoods and test statistics are those of
// the design as given. Of a design x (rows 1..n):
// - the first column whose values are one number v other than 0 (the grand mean's 1.0) is the
//   intercept, divided by v;
// - every column that varies (its range above 1e-12 of its largest size, the SNP association's
//   rule for a predictor that varies) is measured from its mean when the design has an intercept,
//   from 0 otherwise, in units of its spread (the root mean square of those deviations);
// - any other column (zeros, a second constant, values that differ by rounding alone) stays as it
//   is, so that a design the data cannot fit is refused as it was.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/core/farray.h"

namespace parlix::analysis_support {

// A predictor's origin and spread: its value in the frame is (x - origin) / spread.
class Measure {
 public:
  Measure() = default;
  Measure(double origin, double spread) : origin_(origin), spread_(spread), per_spread_(1.0 / spread) {}
  double origin() const { return origin_; }
  double spread() const { return spread_; }
  double in_frame(double x) const { return (x - origin_) * per_spread_; }

 private:
  double origin_ = 0.0;
  double spread_ = 1.0;
  double per_spread_ = 1.0;
};

// The least and largest of a predictor's values, and the sum and count of the values (each counted
// by its weight).
struct ValueExtent {
  double low = 0.0;
  double high = 0.0;
  double sum = 0.0;
  double total = 0.0;
};

// The measure of one predictor beside an implicit intercept (the one-predictor fitters): from its
// mean in units of its spread when it varies (as above), else origin its first value and spread 1,
// so that a predictor of one value is 0 in the frame. `weights`, when not empty, counts each value
// that many times (persons grouped by their value).
Measure one_predictor_measure(std::span<const double> values, std::span<const double> weights = {});

// The measure of one_predictor_measure without weights (n values, each counted once), its sums
// taken in four running sums: the same to the rounding of the sums, and about as fast as one pass
// over the values for a caller that measures a column for every test.
Measure column_measure(std::span<const double> values);

// The coefficients (intercept, u, v, u v) of a two-way interaction model in the user's units, from
// gamma, those of the same model fitted on (1, z_u, z_v, z_u z_v) with z_u = u.in_frame(u's value)
// and z_v likewise: the design spans what (1, u, v, u v) spans, since (u - a)(v - b) is u v - b u
// - a v + a b, so the map is exact and the product's coefficient only changes units. Entries 1..4.
void interaction_from_frame(const Measure& u, const Measure& v, const FArray<double, 1>& gamma,
                            FArray<double, 1>& beta);

class PredictorFrame {
 public:
  // Measures rows 1..n of the columns of x (two passes over a column that varies, one over any
  // other). Allocates only when the number of columns grows.
  void measure(FMatrixView<const double> x, int64_t n);

  // z(i, k), i = 1..n: x's rows in the frame; z is (re)allocated to n x p unless it has that shape.
  void design_in_frame(FMatrixView<const double> x, int64_t n, FArray<double, 2>& z) const;

  // The coefficients of the same linear predictor in the frame (gamma, from the user's beta) and
  // back; entries 1..p.
  void to_frame(const FArray<double, 1>& beta, FArray<double, 1>& gamma) const;
  void from_frame(const FArray<double, 1>& gamma, FArray<double, 1>& beta) const;

 private:
  int64_t p_ = 0;
  int64_t intercept_ = 0;  // the intercept's column, 0 when the design has none
  double intercept_value_ = 1.0;
  std::vector<Measure> measures_;  // of every column; the intercept's origin 0, spread its value
  std::vector<ValueExtent> extents_;  // of every column, while it is measured
};

}  // namespace parlix::analysis_support
