// The arithmetic kernels of the peeling engine: the strided multiply-and-add that contracts two
// genotype arrays into a third, the pure add of a finished array and the check of a fresh leaf
// array.
#include <cmath>
#include <cstdint>
#include <vector>

#include "engines/peeling_engine.h"

namespace parlix::peeling_engine {
namespace {

// The odometer of the current contraction, kept between calls so that a contraction allocates
// nothing.
std::vector<int32_t> counter;

}  // namespace

void multiply_and_add_operation(const FArray<double, 1>& array_1, const FArray<double, 1>& array_2,
                                FArray<double, 1>& result, double& loglikelihood) {
  const double* __restrict__ a = array_1.data();
  const double* __restrict__ b = array_2.data();
  double* __restrict__ r = result.data();
  const int64_t entries = result.size();
  const int32_t dims = rank;
  const int32_t* ext = dims > 0 ? extent.data() : nullptr;
  const int32_t* inc_1 = dims > 0 ? increment_1.data() : nullptr;
  const int32_t* inc_2 = dims > 0 ? increment_2.data() : nullptr;
  const int32_t products = pivot_range;
  const int64_t s1 = stride_1;
  const int64_t s2 = stride_2;
  counter.assign(static_cast<std::size_t>(dims), 1);
  int32_t* c = counter.data();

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
  if (!(m > 0.0) || not_finite != 0.0 || !std::isfinite(m)) {
    zero_likelihood = 1;
    return;
  }
  zero_likelihood = 0;
  loglikelihood += std::log(m);
  for (int64_t k = 0; k < entries; ++k) r[k] /= m;
}

void pure_add_operation(const FArray<double, 1>& array, double& loglikelihood) {
  double sum = 0.0;
  for (const double v : array) sum += v;
  if (!(sum > 0.0) || !std::isfinite(sum)) {
    zero_likelihood = 1;
    return;
  }
  zero_likelihood = 0;
  loglikelihood += std::log(sum);
}

void check_initial_array(const FArray<double, 1>& array) {
  bool invalid = false;
  bool positive = false;
  for (const double v : array) {
    if (v < 0.0 || !std::isfinite(v)) invalid = true;
    else if (v > 0.0) positive = true;
  }
  negative_entry = invalid ? 1 : 0;
  no_positive_entry = positive ? 0 : 1;
}

}  // namespace parlix::peeling_engine
