#include "engines/estimability.h"

#include <cmath>

namespace parlix::scoring_engine {
namespace {

// The share of a unit gradient along the flat directions above which a function is taken to
// change along them. The flat directions come from an eigen decomposition of the scaled
// information, accurate to far below this.
constexpr double flat_share = 1.0e-6;

}  // namespace

bool Estimability::estimable(const FArray<double, 1>& gradient) const {
  if (regular()) return true;
  const int64_t n = flat.size(1);
  double length = 0.0;
  for (int64_t j = 1; j <= n; ++j) length += std::pow(gradient(j) / scale(j), 2);
  if (length == 0.0) return true;
  double along = 0.0;
  for (int64_t d = 1; d <= flat.size(2); ++d) {
    double component = 0.0;
    for (int64_t j = 1; j <= n; ++j) component += flat(j, d) * gradient(j) / scale(j);
    along += component * component;
  }
  return along <= flat_share * flat_share * length;
}

bool Estimability::estimable(int32_t j) const {
  if (regular()) return true;
  FArray<double, 1> unit(flat.size(1));
  unit(j) = 1.0;
  return estimable(unit);
}

}  // namespace parlix::scoring_engine
