/*
 * Multiplies the transpose of a block's leading columns by a matrix of vectors, one dot product
 * per pair. The entry point sizes the result, then picks a 512-bit kernel when the processor has
 * one, or Eigen's product otherwise. The two paths add the terms in different orders, so their
 * last bits may differ.
 */
#include "options/ancestry/column_products.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace parlix::ancestry_option {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;

// With noalias Eigen writes straight into out, which must therefore not overlap block or u.
void products_plain(const MatrixXd& block, Index width, const MatrixXd& u, MatrixXd& out) {
  out.noalias() = block.leftCols(width).transpose() * u;
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx512f"), gnu::always_inline]] inline void add_products(const __m512d* xs, const __m512d* vs,
                                                                        __m512d (&sum)[4][4]) {
  for (Index j = 0; j < 4; ++j)
    for (Index q = 0; q < 4; ++q) sum[j][q] = _mm512_fmadd_pd(xs[j], vs[q], sum[j][q]);
}

// Up to four columns with up to four vectors: 8 rows at a time, the last rows under a mask.
[[gnu::target("avx512f")]] void products_avx512(const MatrixXd& block, Index width, const MatrixXd& u, MatrixXd& out) {
  const Index rows = block.rows();
  const Index full = rows - rows % 8;
  // One bit for each leftover row: 21 rows give full = 16 and a tail of (1 << 5) - 1 = 31, the
  // five lowest lanes. A multiple of 8 gives 0.
  const auto tail = static_cast<__mmask8>((1u << (rows % 8)) - 1u);
  for (Index j0 = 0; j0 < width; j0 += 4) {
    const Index nj = std::min<Index>(4, width - j0);
    for (Index q0 = 0; q0 < u.cols(); q0 += 4) {
      const Index nq = std::min<Index>(4, u.cols() - q0);
      const double* x[4];
      const double* v[4];
      // A short group repeats its last column so that the kernel stays 4 by 4. With width 6 the
      // second group reads columns 4, 5, 5, 5, and the repeats are never stored.
      for (Index j = 0; j < 4; ++j) x[j] = block.col(j0 + std::min(j, nj - 1)).data();
      for (Index q = 0; q < 4; ++q) v[q] = u.col(q0 + std::min(q, nq - 1)).data();
      __m512d sum[4][4];
      for (auto& row : sum)
        for (__m512d& s : row) s = _mm512_setzero_pd();
      __m512d xs[4];
      __m512d vs[4];
      for (Index i = 0; i < full; i += 8) {
        for (Index j = 0; j < 4; ++j) xs[j] = _mm512_loadu_pd(x[j] + i);
        for (Index q = 0; q < 4; ++q) vs[q] = _mm512_loadu_pd(v[q] + i);
        add_products(xs, vs, sum);
      }
      // The masked load does not touch memory past the column's end and puts zeros in the other
      // lanes, which add nothing to the sums.
      if (tail != 0) {
        for (Index j = 0; j < 4; ++j) xs[j] = _mm512_maskz_loadu_pd(tail, x[j] + full);
        for (Index q = 0; q < 4; ++q) vs[q] = _mm512_maskz_loadu_pd(tail, v[q] + full);
        add_products(xs, vs, sum);
      }
      double lanes[8];
      for (Index j = 0; j < nj; ++j)
        for (Index q = 0; q < nq; ++q) {
          _mm512_storeu_pd(lanes, sum[j][q]);
          out(j0 + j, q0 + q) = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
        }
    }
  }
}
#endif

}  // namespace

void column_products(const MatrixXd& block, Index width, const MatrixXd& u, MatrixXd& out) {
  out.resize(width, u.cols());
#if defined(__x86_64__) && defined(__GNUC__)
  // Static, so the processor is queried on the first call only.
  static const bool wide = __builtin_cpu_supports("avx512f");
  if (wide) {
    products_avx512(block, width, u, out);
    return;
  }
#endif
  products_plain(block, width, u, out);
}

}  // namespace parlix::ancestry_option
