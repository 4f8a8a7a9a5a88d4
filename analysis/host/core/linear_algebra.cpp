#include "host/core/linear_algebra.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <Eigen/Cholesky>
#include <Eigen/Core>

namespace parlix::linear_algebra {

namespace {

using MatrixMap = Eigen::Map<Eigen::MatrixXd>;

// A routine for square matrices handed a rectangular one is a programming error, caught in
// checked builds like an index outside an array's bounds.
void require_square([[maybe_unused]] const FArray<double, 2>& a, [[maybe_unused]] const char* routine) {
#ifdef PARLIX_BOUNDS_CHECK
  if (a.size(1) != a.size(2)) {
    std::fprintf(stderr, "%s needs a square matrix, not %lld x %lld\n", routine, static_cast<long long>(a.size(1)),
                 static_cast<long long>(a.size(2)));
    std::abort();
  }
#endif
}

bool lower_triangle_finite(const double* a, int64_t n) {
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = j; i < n; ++i)
      if (!std::isfinite(a[i + j * n])) return false;
  return true;
}

}  // namespace

void cholesky(FArray<double, 2>& a, int32_t& error) {
  require_square(a, "cholesky");
  const int64_t n = a.size(1);
  if (!lower_triangle_finite(a.data(), n)) {
    error = error_not_finite;
    return;
  }
  MatrixMap m(a.data(), n, n);
  // Factored in place: Eigen's LLT reads and writes only the lower triangle here.
  Eigen::LLT<Eigen::Ref<Eigen::MatrixXd>, Eigen::Lower> llt(m);
  error = (llt.info() == Eigen::Success && m.diagonal().allFinite()) ? 0 : error_singular;
}

}  // namespace parlix::linear_algebra
