/*
 * Rescales predictors for fitting and carries coefficients between the user's units and the
 * rescaled ones. PredictorFrame::measure must run first, because the design and coefficient
 * conversions read the column count, intercept and measures it stores. The free functions do the
 * same job for a single predictor and for a two-way interaction, without that stored state.
 */
#include "support/predictor_frame.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace parlix::analysis_support {

namespace {

// Whether values from low to high vary beyond the rounding of their size.
bool varies(double low, double high) { return high - low > 1e-12 * std::max(std::abs(low), std::abs(high)); }

// The measure of values of that extent: from `origin` (their mean when `centred`, else 0) in units
// of the root mean square of the deviations, taken in units of the largest deviation so that its
// squares neither underflow nor overflow.
template <class Value, class Weight>
Measure measure_of(int64_t n, Value value, Weight weight, const ValueExtent& e, bool centred) {
  const double origin = centred ? e.sum / e.total : 0.0;
  // The value farthest from the origin is the lowest or the highest, so the extent is enough and
  // no extra pass is needed.
  const double largest = std::max(std::abs(e.high - origin), std::abs(e.low - origin));
  if (!(largest > 0.0)) return {origin, 1.0};
  const double per_largest = 1.0 / largest;
  double squares = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    const double d = (value(i) - origin) * per_largest;
    squares += weight(i) * d * d;
  }
  // Undoes the scaling by the largest deviation. Values 1, 3, 5 with weight 1 have mean 3 and
  // largest deviation 2, so the scaled squares sum to 2 and the spread is 2 x sqrt(2/3), about
  // 1.63.
  return {origin, largest * std::sqrt(squares / e.total)};
}

}  // namespace

Measure one_predictor_measure(std::span<const double> values, std::span<const double> weights) {
  const auto n = static_cast<int64_t>(values.size());
  const auto value = [&](int64_t i) { return values[static_cast<std::size_t>(i)]; };
  const auto weight = [&](int64_t i) { return weights.empty() ? 1.0 : weights[static_cast<std::size_t>(i)]; };
  ValueExtent e;
  bool any = false;
  for (int64_t i = 0; i < n; ++i) {
    // A value of weight 0 must not widen the range, and it may be the first one, so `any` marks
    // when the range has started. Values 0, 1, 2 with weights 50, 40, 10 give sum 60, total 100
    // and mean 0.6.
    if (weight(i) == 0.0) continue;
    e.low = any ? std::min(e.low, value(i)) : value(i);
    e.high = any ? std::max(e.high, value(i)) : value(i);
    any = true;
    e.total += weight(i);
    e.sum += weight(i) * value(i);
  }
  if (!any) return {};
  if (!varies(e.low, e.high)) return {e.low, 1.0};
  return measure_of(n, value, weight, e, true);
}

Measure column_measure(std::span<const double> values) {
  const std::size_t n = values.size();
  if (n == 0) return {};
  // Four lanes, each value in lane i mod 4, the lanes joined in a fixed order: one running sum is
  // bound by the latency of its additions.
  constexpr std::size_t lanes = 4;
  std::array<double, lanes> low{}, high{}, sum{};
  // Starting from a real value keeps lanes that receive nothing, as when n < 4, from bringing a
  // false 0 into the joined range.
  low.fill(values[0]);
  high.fill(values[0]);
  const std::size_t whole = n - n % lanes;
  for (std::size_t i = 0; i < whole; i += lanes)
    for (std::size_t k = 0; k < lanes; ++k) {
      low[k] = std::min(low[k], values[i + k]);
      high[k] = std::max(high[k], values[i + k]);
      sum[k] += values[i + k];
    }
  // The values left over after the last full group of four join lane 0: with n = 10, `whole` is 8
  // and values 8 and 9 land here.
  for (std::size_t i = whole; i < n; ++i) {
    low[0] = std::min(low[0], values[i]);
    high[0] = std::max(high[0], values[i]);
    sum[0] += values[i];
  }
  ValueExtent e{std::min(std::min(low[0], low[1]), std::min(low[2], low[3])),
                std::max(std::max(high[0], high[1]), std::max(high[2], high[3])),
                (sum[0] + sum[1]) + (sum[2] + sum[3]), static_cast<double>(n)};
  if (!varies(e.low, e.high)) return {e.low, 1.0};
  const double origin = e.sum / e.total;
  const double largest = std::max(std::abs(e.high - origin), std::abs(e.low - origin));
  if (!(largest > 0.0)) return {origin, 1.0};
  const double per_largest = 1.0 / largest;
  std::array<double, lanes> squares{};
  for (std::size_t i = 0; i < whole; i += lanes)
    for (std::size_t k = 0; k < lanes; ++k) {
      const double d = (values[i + k] - origin) * per_largest;
      squares[k] += d * d;
    }
  for (std::size_t i = whole; i < n; ++i) {
    const double d = (values[i] - origin) * per_largest;
    squares[0] += d * d;
  }
  return {origin, largest * std::sqrt(((squares[0] + squares[1]) + (squares[2] + squares[3])) / e.total)};
}

// Expands the centred product, which moves part of its coefficient into both slopes and the
// intercept. With origins 2 and 3, spreads 1 and gamma all 1, beta is (2, -2, -1, 1).
void interaction_from_frame(const Measure& u, const Measure& v, const FArray<double, 1>& gamma,
                            FArray<double, 1>& beta) {
  const double product = gamma(4) / (u.spread() * v.spread());
  const double slope_u = gamma(2) / u.spread();
  const double slope_v = gamma(3) / v.spread();
  beta(4) = product;
  beta(2) = slope_u - v.origin() * product;
  beta(3) = slope_v - u.origin() * product;
  beta(1) = gamma(1) - u.origin() * slope_u - v.origin() * slope_v + u.origin() * v.origin() * product;
}

void PredictorFrame::measure(FMatrixView<const double> x, int64_t n) {
  p_ = x.size(2);
  measures_.assign(static_cast<std::size_t>(p_), Measure{});
  intercept_ = 0;
  intercept_value_ = 1.0;
  // With no rows every column keeps origin 0 and spread 1 and there is no intercept, so
  // conversions leave coefficients unchanged.
  if (n == 0) return;
  // The extent of every column: the intercept is the first constant column other than 0.
  extents_.resize(static_cast<std::size_t>(p_));
  for (int64_t k = 1; k <= p_; ++k) {
    ValueExtent& e = extents_[static_cast<std::size_t>(k - 1)];
    e = ValueExtent{x(1, k), x(1, k), 0.0, static_cast<double>(n)};
    for (int64_t i = 1; i <= n; ++i) {
      const double v = x(i, k);
      e.low = std::min(e.low, v);
      e.high = std::max(e.high, v);
      e.sum += v;
    }
    // Exact equality is required here, unlike the tolerance in varies: a column that differs only
    // by rounding is not taken as the intercept.
    if (intercept_ == 0 && e.low == e.high && e.low != 0.0) {
      intercept_ = k;
      intercept_value_ = e.low;
    }
  }
  // Needs a second loop because the intercept may stand after a varying column, and centring is
  // allowed only once an intercept is known to exist; without one, shifting a column would change
  // what the design spans.
  for (int64_t k = 1; k <= p_; ++k) {
    const ValueExtent& e = extents_[static_cast<std::size_t>(k - 1)];
    Measure& m = measures_[static_cast<std::size_t>(k - 1)];
    if (k == intercept_)
      m = Measure(0.0, intercept_value_);
    else if (varies(e.low, e.high))
      m = measure_of(n, [&](int64_t i) { return x(i + 1, k); }, [](int64_t) { return 1.0; }, e, intercept_ != 0);
  }
}

void PredictorFrame::design_in_frame(FMatrixView<const double> x, int64_t n, FArray<double, 2>& z) const {
  if (!z.allocated() || z.size(1) != n || z.size(2) != p_) z.allocate(n, p_);
  for (int64_t k = 1; k <= p_; ++k) {
    const Measure& m = measures_[static_cast<std::size_t>(k - 1)];
    for (int64_t i = 1; i <= n; ++i) z(i, k) = m.in_frame(x(i, k));
  }
}

// Scales each coefficient by its column's spread and gives the intercept what centring removed.
// With intercept value 1, origin 10, spread 4 and beta (2, 3), gamma is (32, 12). The two arrays
// must be distinct, since beta(k) is read again after gamma(k) is stored.
void PredictorFrame::to_frame(const FArray<double, 1>& beta, FArray<double, 1>& gamma) const {
  double moved = 0.0;  // what the origins of the other columns add to the intercept
  for (int64_t k = 1; k <= p_; ++k) {
    const Measure& m = measures_[static_cast<std::size_t>(k - 1)];
    gamma(k) = m.spread() * beta(k);
    if (k != intercept_) moved += m.origin() * beta(k);
  }
  // Comes after the loop, which assigns gamma(intercept_) and would overwrite an earlier addition.
  // Without an intercept the origins are all 0, so nothing is lost.
  if (intercept_ != 0) gamma(intercept_) += moved;
}

void PredictorFrame::from_frame(const FArray<double, 1>& gamma, FArray<double, 1>& beta) const {
  double moved = 0.0;
  for (int64_t k = 1; k <= p_; ++k) {
    // The intercept has to wait until every other coefficient is back in user units, because
    // `moved` is summed from those. For gamma (32, 12) above, the slope is 3, `moved` is 30 and
    // the intercept returns to 2.
    if (k == intercept_) continue;
    const Measure& m = measures_[static_cast<std::size_t>(k - 1)];
    beta(k) = gamma(k) / m.spread();
    moved += m.origin() * beta(k);
  }
  if (intercept_ != 0) beta(intercept_) = (gamma(intercept_) - moved) / intercept_value_;
}

}  // namespace parlix::analysis_support
