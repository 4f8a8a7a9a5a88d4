// The directions of a model's parameters that its linear constraint rows leave free.
#pragma once

#include <Eigen/Core>
#include <cstdint>

#include "host/core/farray.h"

namespace parlix::optimize {

// An orthonormal basis (columns, n rows) of the directions δ of the n parameters with C δ = 0 for
// the first k rows C of `constraint` (rows, at least n columns): every direction when k is 0, none
// (no column) when the rows leave none.
Eigen::MatrixXd free_directions(const FArray<double, 2>& constraint, int32_t k, int32_t n);

}  // namespace parlix::optimize
