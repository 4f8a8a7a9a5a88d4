#include "options/ancestry/gram_accumulator.h"

#include <algorithm>
#include <new>

#include "host/core/gcc_false_positives.h"
#include "host/core/thread_pool.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace parlix::ancestry_option {
namespace {

using Eigen::Index;

constexpr Index kPanelRows = 24;
constexpr Index kTileColumns = 8;
constexpr Index kGroupsPerPanel = kPanelRows / kTileColumns;
constexpr Index kTileSize = kPanelRows * kTileColumns;

// The offset of tile (a, c): panel a has tiles for column groups 0..3a+2.
Index tile_offset(Index a, Index c) { return (kGroupsPerPanel * a * (a + 1) / 2 + c) * kTileSize; }

// The offset of panel a's partial vector in the product's workspace: panel a has 24a entries.
Index partial_offset(Index a) { return kPanelRows * a * (a - 1) / 2; }

struct TileArguments {
  const double* a;  // the row panel: 24 entries per column
  const double* b;  // the column group: 8 entries per column, a panel's rows apart
  Index columns;
  double* tile;     // 8 columns of a panel's rows
};

void tile_plain(const TileArguments& t) {
  double sum[kTileColumns][kPanelRows] = {};
  for (Index k = 0; k < t.columns; ++k) {
    const double* a = t.a + k * kPanelRows;
    const double* b = t.b + k * kPanelRows;
    for (Index j = 0; j < kTileColumns; ++j)
      for (Index r = 0; r < kPanelRows; ++r) sum[j][r] += a[r] * b[j];
  }
  for (Index j = 0; j < kTileColumns; ++j)
    for (Index r = 0; r < kPanelRows; ++r) t.tile[j * kPanelRows + r] += sum[j][r];
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sub-tiles of 12 rows (three registers) by 4 columns, 12 sums in registers, four sweeps over the
// columns of the block.
[[gnu::target("avx2,fma")]] void tile_avx2(const TileArguments& t) {
  for (Index r0 = 0; r0 < kPanelRows; r0 += 12)
    for (Index j0 = 0; j0 < kTileColumns; j0 += 4) {
      __m256d sum[4][3];
      for (Index j = 0; j < 4; ++j) sum[j][0] = sum[j][1] = sum[j][2] = _mm256_setzero_pd();
      for (Index k = 0; k < t.columns; ++k) {
        const double* a = t.a + k * kPanelRows + r0;
        const double* b = t.b + k * kPanelRows + j0;
        const __m256d a0 = _mm256_loadu_pd(a);
        const __m256d a1 = _mm256_loadu_pd(a + 4);
        const __m256d a2 = _mm256_loadu_pd(a + 8);
        for (Index j = 0; j < 4; ++j) {
          const __m256d bj = _mm256_broadcast_sd(b + j);
          sum[j][0] = _mm256_fmadd_pd(a0, bj, sum[j][0]);
          sum[j][1] = _mm256_fmadd_pd(a1, bj, sum[j][1]);
          sum[j][2] = _mm256_fmadd_pd(a2, bj, sum[j][2]);
        }
      }
      for (Index j = 0; j < 4; ++j)
        for (Index r = 0; r < 3; ++r) {
          double* c = t.tile + (j0 + j) * kPanelRows + r0 + 4 * r;
          _mm256_storeu_pd(c, _mm256_add_pd(_mm256_loadu_pd(c), sum[j][r]));
        }
    }
}

// The panel's 24 rows in three registers, eight columns broadcast one entry at a time: 24 sums
// in registers.
[[gnu::target("avx512f")]] void tile_avx512(const TileArguments& t) {
  __m512d sum[kTileColumns][3];
  for (Index j = 0; j < kTileColumns; ++j) sum[j][0] = sum[j][1] = sum[j][2] = _mm512_setzero_pd();
  for (Index k = 0; k < t.columns; ++k) {
    const double* a = t.a + k * kPanelRows;
    const double* b = t.b + k * kPanelRows;
    _mm_prefetch(reinterpret_cast<const char*>(a + 8 * kPanelRows), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(a + 8 * kPanelRows + 8), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(a + 8 * kPanelRows + 16), _MM_HINT_T0);
    const __m512d a0 = _mm512_loadu_pd(a);
    const __m512d a1 = _mm512_loadu_pd(a + 8);
    const __m512d a2 = _mm512_loadu_pd(a + 16);
    for (Index j = 0; j < kTileColumns; ++j) {
      const __m512d bj = _mm512_set1_pd(b[j]);
      sum[j][0] = _mm512_fmadd_pd(a0, bj, sum[j][0]);
      sum[j][1] = _mm512_fmadd_pd(a1, bj, sum[j][1]);
      sum[j][2] = _mm512_fmadd_pd(a2, bj, sum[j][2]);
    }
  }
  for (Index j = 0; j < kTileColumns; ++j)
    for (Index r = 0; r < 3; ++r) {
      double* c = t.tile + j * kPanelRows + 8 * r;
      _mm512_storeu_pd(c, _mm512_add_pd(_mm512_loadu_pd(c), sum[j][r]));
    }
}

bool has_avx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

using TileKernel = void (*)(const TileArguments&);
TileKernel kernel_for(GramAccumulator::Kernel kernel) {
  static const TileKernel best = __builtin_cpu_supports("avx512f") ? tile_avx512 : has_avx2() ? tile_avx2 : tile_plain;
  switch (kernel) {
    case GramAccumulator::Kernel::best: return best;
    case GramAccumulator::Kernel::vector256: return has_avx2() ? tile_avx2 : tile_plain;
    case GramAccumulator::Kernel::plain: return tile_plain;
  }
  return tile_plain;
}
#else
using TileKernel = void (*)(const TileArguments&);
TileKernel kernel_for(GramAccumulator::Kernel) { return tile_plain; }
#endif

// One panel's share of the product G x: its rows' sums over all its tiles, and for each tile left of
// the diagonal block the eight products of the tile's columns with the panel's rows of x.
struct PanelProductArguments {
  const double* tiles;  // the panel's first tile
  Index tiles_left;     // tiles left of the diagonal block (3a)
  const double* x;      // x padded to whole panels
  const double* xa;     // the panel's rows of x
  double* sums;         // 24 row sums
  double* partial;      // 8 per tile left of the diagonal block
};

// Every kernel forms the same sums in the same order, by separate multiplications and additions
// (which the build never fuses: -ffp-contract=off): a row's sum over the tiles' columns in turn; a
// column's product over the rows in eight lanes (rows l, l + 8, l + 16), added as
// ((l0 + l4) + (l2 + l6)) + ((l1 + l5) + (l3 + l7)).
[[gnu::always_inline]] inline void panel_product_body(const PanelProductArguments& p) {
  double sum[kPanelRows] = {};
  for (Index c = 0; c < p.tiles_left + kGroupsPerPanel; ++c) {
    const double* tile = p.tiles + c * kTileSize;
    const double* xc = p.x + c * kTileColumns;
    for (Index j = 0; j < kTileColumns; ++j)
      for (Index r = 0; r < kPanelRows; ++r) {
        const double product = tile[j * kPanelRows + r] * xc[j];
        sum[r] += product;
      }
    if (c >= p.tiles_left) continue;
    for (Index j = 0; j < kTileColumns; ++j) {
      const double* column = tile + j * kPanelRows;
      double lane[8];
      for (Index l = 0; l < 8; ++l) {
        const double first = column[l] * p.xa[l];
        const double second = column[8 + l] * p.xa[8 + l];
        const double third = column[16 + l] * p.xa[16 + l];
        lane[l] = (first + second) + third;
      }
      p.partial[c * kTileColumns + j] = ((lane[0] + lane[4]) + (lane[2] + lane[6])) + ((lane[1] + lane[5]) + (lane[3] + lane[7]));
    }
  }
  std::copy_n(sum, kPanelRows, p.sums);
}

void panel_product_plain(const PanelProductArguments& p) { panel_product_body(p); }

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void panel_product_avx2(const PanelProductArguments& p) { panel_product_body(p); }

// The panel's 24 row sums in three registers; the eight lane vectors of a tile's columns reduced
// together: halves of 256 bits, then of 128, then neighbours, which is the order of the plain code.
PARLIX_GCC12_FALSE_POSITIVE("-Wmaybe-uninitialized")  // inside avx512fintrin.h: GCC bug 105593
[[gnu::target("avx512f")]] void panel_product_avx512(const PanelProductArguments& p) {
  __m512d sum[3] = {_mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_pd()};
  const __m512d xa[3] = {_mm512_loadu_pd(p.xa), _mm512_loadu_pd(p.xa + 8), _mm512_loadu_pd(p.xa + 16)};
  for (Index c = 0; c < p.tiles_left + kGroupsPerPanel; ++c) {
    const double* tile = p.tiles + c * kTileSize;
    const double* xc = p.x + c * kTileColumns;
    const bool left = c < p.tiles_left;
    __m512d lane[kTileColumns];
    for (Index j = 0; j < kTileColumns; ++j) {
      const __m512d xj = _mm512_set1_pd(xc[j]);
      __m512d t[3];
      for (Index r = 0; r < 3; ++r) {
        t[r] = _mm512_loadu_pd(tile + j * kPanelRows + 8 * r);
        sum[r] = _mm512_add_pd(sum[r], _mm512_mul_pd(t[r], xj));
      }
      if (left)
        lane[j] = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(t[0], xa[0]), _mm512_mul_pd(t[1], xa[1])),
                                _mm512_mul_pd(t[2], xa[2]));
    }
    if (!left) continue;
    __m512d halves[4];
    for (Index k = 0; k < 4; ++k)
      halves[k] = _mm512_add_pd(_mm512_shuffle_f64x2(lane[2 * k], lane[2 * k + 1], 0x44),
                                _mm512_shuffle_f64x2(lane[2 * k], lane[2 * k + 1], 0xEE));
    const __m512d low = _mm512_add_pd(_mm512_shuffle_f64x2(halves[0], halves[1], 0x88),
                                      _mm512_shuffle_f64x2(halves[0], halves[1], 0xDD));
    const __m512d high = _mm512_add_pd(_mm512_shuffle_f64x2(halves[2], halves[3], 0x88),
                                       _mm512_shuffle_f64x2(halves[2], halves[3], 0xDD));
    // Lanes s0, s4, s1, s5, s2, s6, s3, s7: back to column order.
    const __m512d mixed = _mm512_add_pd(_mm512_unpacklo_pd(low, high), _mm512_unpackhi_pd(low, high));
    _mm512_storeu_pd(p.partial + c * kTileColumns, _mm512_permutexvar_pd(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), mixed));
  }
  for (Index r = 0; r < 3; ++r) _mm512_storeu_pd(p.sums + 8 * r, sum[r]);
}
PARLIX_GCC12_FALSE_POSITIVE_END

using PanelProductKernel = void (*)(const PanelProductArguments&);
PanelProductKernel product_kernel_for(GramAccumulator::Kernel kernel) {
  static const PanelProductKernel best = __builtin_cpu_supports("avx512f") ? panel_product_avx512
                                         : __builtin_cpu_supports("avx2")  ? panel_product_avx2
                                                                            : panel_product_plain;
  switch (kernel) {
    case GramAccumulator::Kernel::best: return best;
    case GramAccumulator::Kernel::vector256: return __builtin_cpu_supports("avx2") ? panel_product_avx2 : panel_product_plain;
    case GramAccumulator::Kernel::plain: return panel_product_plain;
  }
  return panel_product_plain;
}
#else
using PanelProductKernel = void (*)(const PanelProductArguments&);
PanelProductKernel product_kernel_for(GramAccumulator::Kernel) { return panel_product_plain; }
#endif

constexpr std::align_val_t kPackedAlignment{64};

}  // namespace

void GramAccumulator::AlignedDelete::operator()(double* p) const { ::operator delete[](p, kPackedAlignment); }

GramAccumulator::GramAccumulator(Index rows, Kernel kernel)
    : rows_(rows), panels_((rows + kPanelRows - 1) / kPanelRows), kernel_(kernel) {
  tiles_.reset(new double[static_cast<std::size_t>(tile_offset(panels_, 0))]);
}

void GramAccumulator::zero_tiles() {
  if (zeroed_) return;
  threads::parallel_for(panels_, [&](int64_t a, int32_t) {
    std::fill(tiles_.get() + tile_offset(a, 0), tiles_.get() + tile_offset(a + 1, 0), 0.0);
  });
  zeroed_ = true;
}

void GramAccumulator::add(const Eigen::MatrixXd& block, Index width) {
  start_block(width);
  for (Index e = 0; e < width; ++e) set_column(e, block.col(e).data());
  finish_block();
}

void GramAccumulator::start_block(Index width) {
  width_ = std::max<Index>(width, 0);
  const Index size = panels_ * kPanelRows * width_;
  if (size > packed_size_) {
    packed_.reset(static_cast<double*>(::operator new[](static_cast<std::size_t>(size) * sizeof(double), kPackedAlignment)));
    packed_size_ = size;
  }
}

void GramAccumulator::set_column(Index e, const double* values) {
  for (Index a = 0; a < panels_; ++a) {
    const Index first_row = a * kPanelRows;
    const Index rows = std::min(kPanelRows, rows_ - first_row);
    double* out = packed_.get() + (a * width_ + e) * kPanelRows;
    std::copy_n(values + first_row, rows, out);
    std::fill_n(out + rows, kPanelRows - rows, 0.0);  // the last panel's padding
  }
}

// Each panel of rows is one task of the thread pool, the longest rows first: a tile belongs to one
// panel and sums the block's columns in their order, so the sums do not depend on the threads.
void GramAccumulator::finish_block() {
  const Index width = width_;
  zero_tiles();
  if (width <= 0 || rows_ == 0) return;
  const TileKernel run = kernel_for(kernel_);
  const Index panel_size = kPanelRows * width;
  threads::parallel_for(panels_, [&](int64_t task, int32_t) {
    const Index a = panels_ - 1 - task;
    const double* panel = packed_.get() + a * panel_size;
    for (Index c = 0; c < kGroupsPerPanel * (a + 1); ++c) {
      const double* b = packed_.get() + (c / kGroupsPerPanel) * panel_size + (c % kGroupsPerPanel) * kTileColumns;
      run({panel, b, width, tiles_.get() + tile_offset(a, c)});
    }
  });
}

// Panel a's tiles: its rows take the products of every tile (the diagonal block of 24 x 24 is whole
// in its three diagonal tiles), and its tiles left of that block the products of their transposes
// with its rows of x, which belong to the rows of the earlier panels and are kept in the panel's
// partial vector. Then each panel's rows add the partial vectors of the later panels in panel
// order. Each sum runs in a fixed order (a tile's columns in turn; a transposed product over the
// 24 rows in eight lanes, added in one tree), whatever thread takes the panel.
void GramAccumulator::product(const double* x, Eigen::VectorXd& y) {
  zero_tiles();
  const Index padded = panels_ * kPanelRows;
  padded_x_.assign(static_cast<std::size_t>(padded), 0.0);
  std::copy_n(x, rows_, padded_x_.begin());
  panel_sums_.resize(static_cast<std::size_t>(padded));
  partials_.resize(static_cast<std::size_t>(partial_offset(panels_)));
  const PanelProductKernel run = product_kernel_for(kernel_);
  threads::parallel_for(panels_, [&](int64_t task, int32_t) {
    const Index a = panels_ - 1 - task;
    run({tiles_.get() + tile_offset(a, 0), kGroupsPerPanel * a, padded_x_.data(), padded_x_.data() + a * kPanelRows,
         panel_sums_.data() + a * kPanelRows, partials_.data() + partial_offset(a)});
  });
  // A few additions a row: one thread.
  y.resize(rows_);
  for (Index b = 0; b < panels_; ++b) {
    double sum[kPanelRows];
    std::copy_n(panel_sums_.begin() + b * kPanelRows, kPanelRows, sum);
    for (Index a = b + 1; a < panels_; ++a) {
      const double* partial = partials_.data() + partial_offset(a) + b * kPanelRows;
      for (Index r = 0; r < kPanelRows; ++r) sum[r] += partial[r];
    }
    std::copy_n(sum, std::min(kPanelRows, rows_ - b * kPanelRows), y.data() + b * kPanelRows);
  }
}

// A panel's tiles fill its rows left of the diagonal and, mirrored, its columns above it: no entry
// is written by two panels, which run as tasks of the thread pool.
Eigen::MatrixXd GramAccumulator::matrix() const {
  if (!zeroed_) return Eigen::MatrixXd::Zero(rows_, rows_);  // no column added
  Eigen::MatrixXd g(rows_, rows_);
  threads::parallel_for(panels_, [&](int64_t a, int32_t) {
    for (Index c = 0; c < kGroupsPerPanel * (a + 1); ++c)
      for (Index j = 0; j < kTileColumns; ++j) {
        const Index col = c * kTileColumns + j;
        if (col >= rows_) continue;
        for (Index r = 0; r < kPanelRows; ++r) {
          const Index row = a * kPanelRows + r;
          if (row < rows_ && row >= col) g(row, col) = g(col, row) = tiles_[static_cast<std::size_t>(tile_offset(a, c) + j * kPanelRows + r)];
        }
      }
  });
  return g;
}

}  // namespace parlix::ancestry_option
