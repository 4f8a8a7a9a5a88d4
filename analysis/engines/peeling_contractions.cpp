// The arithmetic kernels of the peeling engine: the strided multiply-and-add that contracts two
// genotype arrays into a third, the pure add of a finished array and the check of a fresh leaf
// array.
#include <cmath>
#include <cstdint>
#include <vector>

#include "engines/peeling_engine.h"

namespace parlix::peeling_engine {

bool multiply_and_add_operation(const ContractionShape& shape, const FArray<double, 1>& array_1,
                                const FArray<double, 1>& array_2, FArray<double, 1>& result, double& loglikelihood,
                                PeelingWorkspace& workspace) {
  const double* __restrict__ a = array_1.data();
  const double* __restrict__ b = array_2.data();
  double* __restrict__ r = result.data();
  const int64_t entries = result.size();
  const int32_t dims = shape.rank;
  const int32_t* ext = shape.extent;
  const int32_t* inc_1 = shape.increment_1;
  const int32_t* inc_2 = shape.increment_2;
  const int32_t products = shape.pivot_range;
  const int64_t s1 = shape.stride_1;
  const int64_t s2 = shape.stride_2;
  // The odometer is kept in the workspace between calls, so that a contraction allocates nothing.
  workspace.counter.assign(static_cast<std::size_t>(dims), 1);
  int32_t* c = workspace.counter.data();

  int64_t i1 = 0;
  int64_t i2 = 0;
  double m = 0.0;
  // Stays 0 while every entry is finite: s * 0 is not a number for an infinite or NaN s.
  double not_finite = 0.0;
  for (int64_t k = 0; k < entries; ++k) {
    double s = a[i1] * b[i2];
    for (int32_t t = 0; t < products; ++t) {
      i1 += s1;
      i2 += s2;
      s += a[i1] * b[i2];
    }
    r[k] = s;
    if (s > m) m = s;
    not_finite += s * 0.0;
    for (int32_t j = 0; j < dims; ++j) {
      if (c[j] < ext[j]) {
        ++c[j];
        i1 += inc_1[j];
        i2 += inc_2[j];
        break;
      }
      c[j] = 1;
    }
  }
  if (!(m > 0.0) || not_finite != 0.0 || !std::isfinite(m)) return false;
  loglikelihood += std::log(m);
  for (int64_t k = 0; k < entries; ++k) r[k] /= m;
  return true;
}

bool pure_add_operation(const FArray<double, 1>& array, double& loglikelihood) {
  double sum = 0.0;
  for (const double v : array) sum += v;
  if (!(sum > 0.0) || !std::isfinite(sum)) return false;
  loglikelihood += std::log(sum);
  return true;
}

InitialArrayCheck check_initial_array(const FArray<double, 1>& array) {
  bool invalid = false;
  bool positive = false;
  for (const double v : array) {
    if (v < 0.0 || !std::isfinite(v)) invalid = true;
    else if (v > 0.0) positive = true;
  }
  return {.negative_entry = invalid, .no_positive_entry = !positive};
}

}  // namespace parlix::peeling_engine
