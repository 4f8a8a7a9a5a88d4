// Which functions of a fit's parameters its data determine. Along a direction of the parameters in
// which the expected information vanishes the log-likelihood is flat to second order: the data
// cannot tell the points along it apart (additive and environmental variance among unrelated
// persons, a factor whose one level present in the data copies the grand mean). A parameter, or a
// function of the parameters, that changes along such a direction is not estimable: its estimate
// is one of many with the same likelihood, and it has no standard error.
//
// A parameter the fit holds at a bound (a variance at 0) has no standard error either: the
// estimate is not normal about the truth there, and the fit's covariance, taken on the free
// directions alone, gives it 0. A function that can move only by moving such a parameter (a
// heritability of 0 with the additive variance at 0) is at its bound in the same way.
#pragma once

#include <cstdint>
#include <span>

#include "host/core/farray.h"

namespace parlix::scoring_engine {

struct Estimability {
  // The flat directions as columns (coordinates, directions), orthonormal in the coordinates ψ of
  // the information in which they were found (every coordinate with unit expected information);
  // no column when the information is regular on the free directions.
  FArray<double, 2> flat;
  // Those coordinates: the parameters move by δθ = frame·δψ, so that a function with gradient g
  // over the parameters has the gradient frame′g over ψ (with frame diagonal, parameter j is
  // measured in units of frame(j, j)). Empty when there is no flat direction and no parameter is
  // held.
  FArray<double, 2> frame;
  // The parameters held at a bound (1 held, 0 free), and the free directions (those that keep the
  // constraints and the held parameters) as orthonormal columns in ψ. Both empty when no
  // parameter is held.
  FArray<int32_t, 1> held;
  FArray<double, 2> free;

  bool regular() const { return !flat.allocated() || flat.size(2) == 0; }
  // Whether the function whose gradient over the parameters is `gradient` is estimable: over ψ the
  // gradient has no component along a flat direction beyond rounding.
  bool estimable(const FArray<double, 1>& gradient) const;
  // Whether parameter j (1-based) is estimable.
  bool estimable(int32_t j) const;
  // Whether the function of the parameters `depends` (1-based) whose gradient is `gradient` is at
  // its bound: it depends on a held parameter and has no component along the free directions
  // beyond rounding (a gradient of 0 included), so that only moving a held parameter off its
  // bound moves it.
  bool at_bound(const FArray<double, 1>& gradient, std::span<const int32_t> depends) const;
  // Whether parameter j (1-based) is held at a bound.
  bool at_bound(int32_t j) const { return held.allocated() && held(j) != 0; }
};

}  // namespace parlix::scoring_engine
