#include "model/local_kinship.h"

#include <algorithm>

namespace parlix::descent_graph_method {
namespace {

int64_t pair_index(int64_t u, int64_t w) {
  const int64_t r = std::max(u, w);
  return r * (r + 1) / 2 + std::min(u, w);
}

// out(j) = the label `one`(j) when meiosis `bit` of vector v0 + j is 1, else `zero`(j).
void pick(int16_t* out, const int16_t* zero, const int16_t* one, int32_t bit, int64_t v0, int64_t block) {
  if (bit == fixed_bit) {
    std::copy(zero, zero + block, out);
    return;
  }
  for (int64_t j = 0; j < block; ++j) out[j] = (((v0 + j) >> bit) & 1) != 0 ? one[j] : zero[j];
}

}  // namespace

void LocalKinship::start(const InheritanceLayout& layout, const std::vector<AnalysisPoint>& points) {
  layout_ = &layout;
  points_ = &points;
  const auto n = static_cast<int64_t>(layout.members.size());
  const int64_t pairs = n * (n + 1) / 2;
  const int64_t block = std::min<int64_t>(block_, int64_t{1} << layout.bits);
  sums_.setZero(static_cast<Eigen::Index>(points.size()), pairs);
  counts_.resize(block, pairs);
  maternal_.resize(static_cast<std::size_t>(n * block));
  paternal_.resize(static_cast<std::size_t>(n * block));
}

void LocalKinship::add(int32_t first, int32_t count, const double* posteriors) {
  const InheritanceLayout& layout = *layout_;
  const bool xlinked = (*points_)[static_cast<std::size_t>(first)].xlinked;
  const auto n = static_cast<int64_t>(layout.members.size());
  const int64_t size = int64_t{1} << layout.bits;
  const int64_t block = counts_.rows();
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  for (int64_t v0 = 0; v0 < size; v0 += block) {
    block_labels(v0, xlinked);
    for (int64_t u = 0; u < n; ++u) {
      const int16_t* mu = maternal_.data() + u * block;
      const int16_t* pu = paternal_.data() + u * block;
      for (int64_t w = 0; w <= u; ++w) {
        const int16_t* mw = maternal_.data() + w * block;
        const int16_t* pw = paternal_.data() + w * block;
        double* c = counts_.col(static_cast<Eigen::Index>(pair_index(u, w))).data();
        for (int64_t j = 0; j < block; ++j)
          c[j] = static_cast<double>((mu[j] == mw[j]) + (mu[j] == pw[j]) + (pu[j] == mw[j]) + (pu[j] == pw[j]));
      }
    }
    const Eigen::Map<const RowMajor, 0, Eigen::OuterStride<>> p(posteriors + v0, count, block,
                                                                 Eigen::OuterStride<>(size));
    sums_.middleRows(first, count).noalias() += p * counts_;
  }
}

void LocalKinship::block_labels(int64_t v0, bool xlinked) {
  const int64_t block = counts_.rows();
  auto maternal = [&](int32_t u) { return maternal_.data() + static_cast<std::size_t>(u) * static_cast<std::size_t>(block); };
  auto paternal = [&](int32_t u) { return paternal_.data() + static_cast<std::size_t>(u) * static_cast<std::size_t>(block); };
  for (std::size_t k = 0; k < layout_->members.size(); ++k) {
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
  return 0.25 * sums_(k, static_cast<Eigen::Index>(pair_index(u, w)));
}

}  // namespace parlix::descent_graph_method
