#include "model/local_kinship.h"

#include <algorithm>

#include "host/core/thread_pool.h"

namespace parlix::descent_graph_method {
namespace {

// Groups of member pairs in the work of one stretch of points: one below 2^14 vectors, where the
// pool would cost more than it saves, else up to 32 of at least 16 pairs each.
int64_t pair_groups(int64_t pairs, int64_t size) {
  if (size < (int64_t{1} << 14)) return 1;
  return std::max<int64_t>(1, std::min<int64_t>(32, pairs / 16));
}

// out(j) = the label `one`(j) when meiosis `bit` of vector v0 + j is 1, else `zero`(j). A meiosis
// at or above the block's bits is the same for the whole block (v0 is a multiple of the block);
// below, masks + bit * block holds -1 where bit `bit` of j is 1, else 0.
void pick(int16_t* out, const int16_t* zero, const int16_t* one, int32_t bit, int64_t v0, int64_t block,
          const int16_t* masks) {
  if (bit == fixed_bit || (int64_t{1} << bit) >= block) {
    const int16_t* from = bit != fixed_bit && ((v0 >> bit) & 1) != 0 ? one : zero;
    std::copy(from, from + block, out);
    return;
  }
  const int16_t* mask = masks + bit * block;
  for (int64_t j = 0; j < block; ++j)
    out[j] = static_cast<int16_t>((one[j] & mask[j]) | (zero[j] & static_cast<int16_t>(~mask[j])));
}

namespace ei = Eigen::internal;

// dst += lhs x (counts of the tallies), computed as Eigen's own matrix product computes it (the same
// blocking, packing and kernel, so the same sums bit for bit), except that the counts go straight
// into the packed layout of the right-hand side instead of being stored as doubles and packed again.
// Where Eigen would take another path (small products, one row or column, a split of the depth)
// `direct` is false and the caller uses the plain product.
struct Product {
  using Traits = ei::gebp_traits<double, double>;
  Eigen::Index rows, cols, depth, mc = 0, nc = 0;
  bool direct = false;

  Product(int64_t r, int64_t c, int64_t d) : rows(r), cols(c), depth(d) {
    if (rows + cols + depth < EIGEN_GEMM_TO_COEFFBASED_THRESHOLD || rows <= 1 || cols <= 1) return;
    ei::gemm_blocking_space<Eigen::ColMajor, double, double, Eigen::Dynamic, Eigen::Dynamic, Eigen::Dynamic> blocking(
        rows, cols, depth, 1, true);
    mc = std::min(rows, blocking.mc());
    nc = std::min(cols, blocking.nc());
    direct = blocking.kc() == depth;
  }

  // tallies: the counts column by column (depth each). packed_lhs holds mc x depth values,
  // packed_rhs depth x cols: the packed right-hand side of each block of nc columns in turn.
  template <typename Dst, typename Lhs>
  void add_to(Dst& dst, const Lhs& lhs, const int16_t* tallies, double* packed_lhs, double* packed_rhs) const {
    constexpr Eigen::Index nr = Traits::nr;
    double* to = packed_rhs;
    for (Eigen::Index j2 = 0; j2 < cols; j2 += nc) {
      const Eigen::Index end = std::min(j2 + nc, cols);
      const Eigen::Index whole = j2 + (end - j2) / nr * nr;
      for (Eigen::Index c = j2; c < whole; c += nr)
        for (Eigen::Index k = 0; k < depth; ++k)
          for (Eigen::Index i = 0; i < nr; ++i) *to++ = tallies[(c + i) * depth + k];
      for (Eigen::Index c = whole; c < end; ++c)
        for (Eigen::Index k = 0; k < depth; ++k) *to++ = tallies[c * depth + k];
    }
    using LhsMapper = ei::const_blas_data_mapper<double, Eigen::Index, Eigen::RowMajor>;
    using ResMapper = ei::blas_data_mapper<double, Eigen::Index, Eigen::ColMajor, Eigen::Unaligned, 1>;
    ei::gemm_pack_lhs<double, Eigen::Index, LhsMapper, Traits::mr, Traits::LhsProgress,
                      typename Traits::LhsPacket4Packing, Eigen::RowMajor>
        pack_lhs;
    ei::gebp_kernel<double, double, Eigen::Index, ResMapper, Traits::mr, Traits::nr, false, false> gebp;
    const LhsMapper a(lhs.data(), lhs.outerStride());
    const ResMapper res(dst.data(), dst.outerStride(), 1);
    for (Eigen::Index i2 = 0; i2 < rows; i2 += mc) {
      const Eigen::Index m = std::min(i2 + mc, rows) - i2;
      pack_lhs(packed_lhs, a.getSubMapper(i2, 0), depth, m);
      for (Eigen::Index j2 = 0; j2 < cols; j2 += nc)
        gebp(res.getSubMapper(i2, j2), packed_lhs, packed_rhs + j2 * depth, m, depth, std::min(j2 + nc, cols) - j2, 1.0);
    }
  }
};

}  // namespace

void LocalKinship::start(const InheritanceLayout& layout, const std::vector<AnalysisPoint>& points) {
  layout_ = &layout;
  points_ = &points;
  const auto n = static_cast<int32_t>(layout.members.size());
  const int64_t size = int64_t{1} << layout.bits;
  pairs_.clear();
  for (int32_t u = 0; u < n; ++u)
    for (int32_t w = 0; w <= u; ++w) pairs_.emplace_back(u, w);
  const auto pairs = static_cast<int64_t>(pairs_.size());
  block_size_ = std::min<int64_t>(block_, size);
  masks_.clear();
  for (int32_t bit = 0; (int64_t{1} << bit) < block_size_; ++bit)
    for (int64_t j = 0; j < block_size_; ++j) masks_.push_back(static_cast<int16_t>(((j >> bit) & 1) != 0 ? -1 : 0));
  sums_.setZero(static_cast<Eigen::Index>(points.size()), pairs);
  const int64_t groups = pair_groups(pairs, size);
  group_first_.resize(static_cast<std::size_t>(groups) + 1);
  for (int64_t g = 0; g <= groups; ++g) group_first_[static_cast<std::size_t>(g)] = g * pairs / groups;
  const int64_t widest = (pairs + groups - 1) / groups;
  workspaces_.resize(static_cast<std::size_t>(threads::workers_for(groups)));
  for (Workspace& w : workspaces_) {
    w.counts.resize(block_size_, widest);
    w.tallies.resize(static_cast<std::size_t>(block_size_ * widest));
    w.packed_rhs.resize(block_size_ * widest);
    w.maternal.resize(static_cast<std::size_t>(n * block_size_));
    w.paternal.resize(static_cast<std::size_t>(n * block_size_));
  }
}

void LocalKinship::add(int32_t first, int32_t count, const double* posteriors) {
  const bool xlinked = (*points_)[static_cast<std::size_t>(first)].xlinked;
  const int64_t size = int64_t{1} << layout_->bits;
  const int64_t block = block_size_;
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const auto groups = static_cast<int64_t>(group_first_.size()) - 1;
  threads::parallel_for(groups, [&](int64_t g, int32_t worker) {
    Workspace& ws = workspaces_[static_cast<std::size_t>(worker)];
    const int64_t c0 = group_first_[static_cast<std::size_t>(g)];
    const int64_t c1 = group_first_[static_cast<std::size_t>(g) + 1];
    // Pairs are ordered by their larger member, so the group's last pair has the last member it needs.
    const auto members = static_cast<std::size_t>(pairs_[static_cast<std::size_t>(c1 - 1)].first) + 1;
    const int64_t width = c1 - c0;
    const Product product(count, width, block);
    if (product.direct && ws.packed_lhs.size() < product.mc * block) ws.packed_lhs.resize(product.mc * block);
    for (int64_t v0 = 0; v0 < size; v0 += block) {
      block_labels(ws, v0, xlinked, members);
      for (int64_t c = c0; c < c1; ++c) {
        const auto [u, w] = pairs_[static_cast<std::size_t>(c)];
        const int16_t* mu = ws.maternal.data() + u * block;
        const int16_t* pu = ws.paternal.data() + u * block;
        const int16_t* mw = ws.maternal.data() + w * block;
        const int16_t* pw = ws.paternal.data() + w * block;
        int16_t* out = ws.tallies.data() + (c - c0) * block;
        for (int64_t j = 0; j < block; ++j)
          out[j] = static_cast<int16_t>((mu[j] == mw[j]) + (mu[j] == pw[j]) + (pu[j] == mw[j]) + (pu[j] == pw[j]));
      }
      const Eigen::Map<const RowMajor, 0, Eigen::OuterStride<>> p(posteriors + v0, count, block,
                                                                   Eigen::OuterStride<>(size));
      auto dst = sums_.block(first, static_cast<Eigen::Index>(c0), count, static_cast<Eigen::Index>(width));
      if (product.direct) {
        product.add_to(dst, p, ws.tallies.data(), ws.packed_lhs.data(), ws.packed_rhs.data());
        continue;
      }
      for (int64_t c = 0; c < width; ++c)
        for (int64_t j = 0; j < block; ++j)
          ws.counts(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(c)) = ws.tallies[static_cast<std::size_t>(c * block + j)];
      dst.noalias() += p * ws.counts.leftCols(static_cast<Eigen::Index>(width));
    }
  });
}

void LocalKinship::block_labels(Workspace& ws, int64_t v0, bool xlinked, std::size_t members) const {
  const int64_t block = block_size_;
  auto maternal = [&](int32_t u) { return ws.maternal.data() + static_cast<std::size_t>(u) * static_cast<std::size_t>(block); };
  auto paternal = [&](int32_t u) { return ws.paternal.data() + static_cast<std::size_t>(u) * static_cast<std::size_t>(block); };
  for (std::size_t k = 0; k < members; ++k) {
    const GraphMember& g = layout_->members[k];
    const auto u = static_cast<int32_t>(k);
    if (g.founder >= 0) {
      std::fill(maternal(u), maternal(u) + block, static_cast<int16_t>(2 * g.founder));
      std::fill(paternal(u), paternal(u) + block,
                static_cast<int16_t>(xlinked && !g.female ? 2 * g.founder : 2 * g.founder + 1));
      continue;
    }
    pick(maternal(u), maternal(g.mother), paternal(g.mother), g.maternal_bit, v0, block, masks_.data());
    if (xlinked) {
      const int16_t* from = g.female ? maternal(g.father) : maternal(u);
      std::copy(from, from + block, paternal(u));
      continue;
    }
    pick(paternal(u), maternal(g.father), paternal(g.father), g.paternal_bit, v0, block, masks_.data());
  }
}

double LocalKinship::at(int32_t k, int32_t u, int32_t w) const {
  const int32_t r = std::max(u, w);
  return 0.25 * sums_(k, static_cast<Eigen::Index>(r * (r + 1) / 2 + std::min(u, w)));
}

}  // namespace parlix::descent_graph_method
