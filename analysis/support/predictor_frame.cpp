#include "support/predictor_frame.h"

#include <algorithm>
#include <cmath>

namespace parlix::analysis_support {

namespace {

// Whether values from low to high vary beyond the rounding of their size.
bool varies(double low, double high) { return high - low > 1e-12 * std::max(std::abs(low), std::abs(high)); }

// The root mean square of the deviations of the values from `origin`, each value counted by its
// weight (1 when value(i) gives no weight), `total` the sum of the weights. Taken in units of the
// largest deviation, so that its squares neither underflow nor overflow.
template <class Value, class Weight>
double spread_about(int64_t n, Value value, Weight weight, double total, double origin) {
  double largest = 0.0;
  for (int64_t i = 0; i < n; ++i)
    if (weight(i) != 0.0) largest = std::max(largest, std::abs(value(i) - origin));
  if (largest == 0.0) return 1.0;
  double squares = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    const double d = (value(i) - origin) / largest;
    squares += weight(i) * d * d;
  }
  return largest * std::sqrt(squares / total);
}

}  // namespace

Measure one_predictor_measure(std::span<const double> values, std::span<const double> weights) {
  const auto n = static_cast<int64_t>(values.size());
  const auto value = [&](int64_t i) { return values[static_cast<std::size_t>(i)]; };
  const auto weight = [&](int64_t i) { return weights.empty() ? 1.0 : weights[static_cast<std::size_t>(i)]; };
  double low = 0.0;
  double high = 0.0;
  double total = 0.0;
  double sum = 0.0;
  bool any = false;
  for (int64_t i = 0; i < n; ++i) {
    if (weight(i) == 0.0) continue;
    low = any ? std::min(low, value(i)) : value(i);
    high = any ? std::max(high, value(i)) : value(i);
    any = true;
    total += weight(i);
    sum += weight(i) * value(i);
  }
  if (!any) return {};
  if (!varies(low, high)) return {low, 1.0};
  const double mean = sum / total;
  return {mean, spread_about(n, value, weight, total, mean)};
}

void PredictorFrame::measure(FMatrixView<const double> x, int64_t n) {
  p_ = x.size(2);
  measures_.resize(static_cast<std::size_t>(p_));
  intercept_ = 0;
  intercept_value_ = 1.0;
  varying_.assign(static_cast<std::size_t>(p_), 0);
  for (int64_t k = 1; k <= p_; ++k) {
    double low = n > 0 ? x(1, k) : 0.0;
    double high = low;
    for (int64_t i = 2; i <= n; ++i) {
      low = std::min(low, x(i, k));
      high = std::max(high, x(i, k));
    }
    if (intercept_ == 0 && n > 0 && low == high && low != 0.0) {
      intercept_ = k;
      intercept_value_ = low;
    }
    varying_[static_cast<std::size_t>(k - 1)] = varies(low, high) ? 1 : 0;
  }
  for (int64_t k = 1; k <= p_; ++k) {
    Measure& m = measures_[static_cast<std::size_t>(k - 1)];
    m = Measure{};
    if (k == intercept_) {
      m.spread = intercept_value_;
      continue;
    }
    if (varying_[static_cast<std::size_t>(k - 1)] == 0) continue;
    const auto value = [&](int64_t i) { return x(i + 1, k); };
    const auto weight = [](int64_t) { return 1.0; };
    if (intercept_ != 0) {
      double sum = 0.0;
      for (int64_t i = 1; i <= n; ++i) sum += x(i, k);
      m.origin = sum / static_cast<double>(n);
    }
    m.spread = spread_about(n, value, weight, static_cast<double>(n), m.origin);
  }
}

void PredictorFrame::design_in_frame(FMatrixView<const double> x, int64_t n, FArray<double, 2>& z) const {
  if (!z.allocated() || z.size(1) != n || z.size(2) != p_) z.allocate(n, p_);
  for (int64_t k = 1; k <= p_; ++k) {
    const Measure& m = measures_[static_cast<std::size_t>(k - 1)];
    for (int64_t i = 1; i <= n; ++i) z(i, k) = m.in_frame(x(i, k));
  }
}

void PredictorFrame::to_frame(const FArray<double, 1>& beta, FArray<double, 1>& gamma) const {
  double moved = 0.0;  // what the origins of the other columns add to the intercept
  for (int64_t k = 1; k <= p_; ++k) {
    const Measure& m = measures_[static_cast<std::size_t>(k - 1)];
    gamma(k) = m.spread * beta(k);
    if (k != intercept_) moved += m.origin * beta(k);
  }
  if (intercept_ != 0) gamma(intercept_) += moved;
}

void PredictorFrame::from_frame(const FArray<double, 1>& gamma, FArray<double, 1>& beta) const {
  double moved = 0.0;
  for (int64_t k = 1; k <= p_; ++k) {
    if (k == intercept_) continue;
    const Measure& m = measures_[static_cast<std::size_t>(k - 1)];
    beta(k) = gamma(k) / m.spread;
    moved += m.origin * beta(k);
  }
  if (intercept_ != 0) beta(intercept_) = (gamma(intercept_) - moved) / intercept_value_;
}

}  // namespace parlix::analysis_support
