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
// at or above the block's bits is the same for the whole block (v0 is a multiple of the block).
void pick(int16_t* out, const int16_t* zero, const int16_t* one, int32_t bit, int64_t v0, int64_t block) {
  if (bit == fixed_bit || (int64_t{1} << bit) >= block) {
    const int16_t* from = bit != fixed_bit && ((v0 >> bit) & 1) != 0 ? one : zero;
    std::copy(from, from + block, out);
    return;
  }
  for (int64_t j = 0; j < block; ++j) out[j] = (((v0 + j) >> bit) & 1) != 0 ? one[j] : zero[j];
}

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
  sums_.setZero(static_cast<Eigen::Index>(points.size()), pairs);
  const int64_t groups = pair_groups(pairs, size);
  group_first_.resize(static_cast<std::size_t>(groups) + 1);
  for (int64_t g = 0; g <= groups; ++g) group_first_[static_cast<std::size_t>(g)] = g * pairs / groups;
  const int64_t widest = (pairs + groups - 1) / groups;
  workspaces_.resize(static_cast<std::size_t>(threads::workers_for(groups)));
  for (Workspace& w : workspaces_) {
    w.counts.resize(block_size_, widest);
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
    for (int64_t v0 = 0; v0 < size; v0 += block) {
      block_labels(ws, v0, xlinked, members);
      for (int64_t c = c0; c < c1; ++c) {
        const auto [u, w] = pairs_[static_cast<std::size_t>(c)];
        const int16_t* mu = ws.maternal.data() + u * block;
        const int16_t* pu = ws.paternal.data() + u * block;
        const int16_t* mw = ws.maternal.data() + w * block;
        const int16_t* pw = ws.paternal.data() + w * block;
        double* out = ws.counts.col(static_cast<Eigen::Index>(c - c0)).data();
        for (int64_t j = 0; j < block; ++j)
          out[j] = static_cast<double>((mu[j] == mw[j]) + (mu[j] == pw[j]) + (pu[j] == mw[j]) + (pu[j] == pw[j]));
      }
      const Eigen::Map<const RowMajor, 0, Eigen::OuterStride<>> p(posteriors + v0, count, block,
                                                                   Eigen::OuterStride<>(size));
      sums_.block(first, static_cast<Eigen::Index>(c0), count, static_cast<Eigen::Index>(width)).noalias() +=
          p * ws.counts.leftCols(static_cast<Eigen::Index>(width));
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
    pick(maternal(u), maternal(g.mother), paternal(g.mother), g.maternal_bit, v0, block);
    if (xlinked) {
      const int16_t* from = g.female ? maternal(g.father) : maternal(u);
      std::copy(from, from + block, paternal(u));
      continue;
    }
    pick(paternal(u), maternal(g.father), paternal(g.father), g.paternal_bit, v0, block);
  }
}

double LocalKinship::at(int32_t k, int32_t u, int32_t w) const {
  const int32_t r = std::max(u, w);
  return 0.25 * sums_(k, static_cast<Eigen::Index>(r * (r + 1) / 2 + std::min(u, w)));
}

}  // namespace parlix::descent_graph_method
