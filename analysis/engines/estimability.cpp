#include "engines/estimability.h"

#include <cmath>
#include <vector>

namespace parlix::scoring_engine {
namespace {

// The share of a unit gradient along the flat (or free) directions above which a function is
// taken to change along them. The directions come from an eigen decomposition of the scaled
// information or an orthogonal factorisation, accurate to far below this.
constexpr double flat_share = 1.0e-6;

// Whether the gradient, taken to the coordinates of `frame`, lies along the columns of
// `directions` (orthonormal there) by more than flat_share of its length; a gradient of 0 does not.
bool along(const FArray<double, 2>& directions, const FArray<double, 2>& frame, const FArray<double, 1>& gradient) {
  const int64_t n = directions.size(1);
  std::vector<double> turned(static_cast<std::size_t>(n), 0.0);
  double length = 0.0;
  for (int64_t k = 1; k <= n; ++k) {
    double x = 0.0;
    for (int64_t j = 1; j <= n; ++j) x += frame(j, k) * gradient(j);
    turned[static_cast<std::size_t>(k - 1)] = x;
    length += x * x;
  }
  if (length == 0.0) return false;
  double share = 0.0;
  for (int64_t d = 1; d <= directions.size(2); ++d) {
    double component = 0.0;
    for (int64_t k = 1; k <= n; ++k) component += directions(k, d) * turned[static_cast<std::size_t>(k - 1)];
    share += component * component;
  }
  return share > flat_share * flat_share * length;
}

}  // namespace

bool Estimability::estimable(const FArray<double, 1>& gradient) const {
  return regular() || !along(flat, frame, gradient);
}

bool Estimability::estimable(int32_t j) const {
  if (regular()) return true;
  FArray<double, 1> unit(flat.size(1));
  unit(j) = 1.0;
  return estimable(unit);
}

bool Estimability::at_bound(const FArray<double, 1>& gradient, std::span<const int32_t> depends) const {
  if (!held.allocated()) return false;
  bool on_held = false;
  for (const int32_t j : depends) on_held = on_held || held(j) != 0;
  return on_held && !along(free, frame, gradient);
}

}  // namespace parlix::scoring_engine
