// The directions of a model's parameters that its linear constraint rows leave free.
#pragma once

#include <Eigen/Core>
#include <cstdint>

#include "host/core/farray.h"

namespace parlix::optimize {

// An orthonormal basis (columns, n rows) of the directions δ of the n parameters with rows·δ = 0:
// every direction when there is no row, none (no column) when the rows leave none. A basis of the
// kernel, orthonormalised by gram_schmidt; false when the orthonormalisation fails.
[[nodiscard]] bool free_directions(const Eigen::MatrixXd& rows, int32_t n, Eigen::MatrixXd& basis);

// The same for the first k rows of `constraint` (rows, at least n columns).
[[nodiscard]] bool free_directions(const FArray<double, 2>& constraint, int32_t k, int32_t n, Eigen::MatrixXd& basis);

}  // namespace parlix::optimize
