// Which functions of a fit's parameters its data determine. Along a direction of the parameters in
// which the expected information vanishes the log-likelihood is flat to second order: the data
// cannot tell the points along it apart (additive and environmental variance among unrelated
// persons, a factor whose one level present in the data copies the grand mean). A parameter, or a
// function of the parameters, that changes along such a direction is not estimable: its estimate
// is one of many with the same likelihood, and it has no standard error.
#pragma once

#include <cstdint>

#include "host/core/farray.h"

namespace parlix::scoring_engine {

struct Estimability {
  // The flat directions as columns (parameters, directions), orthonormal in the coordinates in
  // which every parameter has unit expected information; no column when the information is
  // regular on the free directions.
  FArray<double, 2> flat;
  // Those coordinates: parameter j is measured in units of 1/scale(j), scale(j) the square root of
  // its expected information (1 where that is 0). Empty when there is no flat direction.
  FArray<double, 1> scale;

  bool regular() const { return !flat.allocated() || flat.size(2) == 0; }
  // Whether the function whose gradient over the parameters is `gradient` is estimable: in the
  // scaled coordinates the gradient has no component along a flat direction beyond rounding.
  bool estimable(const FArray<double, 1>& gradient) const;
  // Whether parameter j (1-based) is estimable.
  bool estimable(int32_t j) const;
};

}  // namespace parlix::scoring_engine
