// Local kinship coefficients: at every analysis point the posterior mean of the kinship of each
// pair of members under the inheritance vector. Under a vector v the kinship of members i and j is
// the chance that an allele drawn from i and one drawn from j carry the same founder-allele label:
// 1/4 of the number of equal labels among the four pairs of their alleles, 1/2 (1 + [the two
// labels of i are equal]) for i with itself. An X-linked male has one allele: he counts it twice,
// which gives him 1 with himself and the share of his one allele with anyone else.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "model/inheritance_chain.h"
#include "model/inheritance_layout.h"

namespace parlix::descent_graph_method {

class LocalKinship {
 public:
  // Sizes the sums for the members of the layout at the points (zero).
  void start(const InheritanceLayout& layout, const std::vector<AnalysisPoint>& points);
  // Adds the posteriors of points first .. first + count - 1 (a PosteriorSink). The member pairs
  // are split in a number of groups fixed by the pedigree's size, each on a worker of the pool with
  // a workspace of its own, so the sums do not depend on the thread count.
  void add(int32_t first, int32_t count, const double* posteriors);
  // The kinship of members u and w at point k (0-based).
  double at(int32_t k, int32_t u, int32_t w) const;

 private:
  static constexpr int32_t block_ = 256;  // vectors per block of the label counts
  // The label counts of one group of pairs for one block of vectors.
  struct Workspace {
    Eigen::MatrixXd counts;                   // (vector of the block, pair of the group)
    std::vector<int16_t> tallies;             // the same counts, pair by pair
    Eigen::VectorXd packed_lhs, packed_rhs;   // the product's packed operands
    std::vector<int16_t> maternal, paternal;  // (member, vector of the block)
  };
  // The labels assign_labels gives the vectors v0 .. v0 + block - 1 for members 0 .. members - 1.
  void block_labels(Workspace& w, int64_t v0, bool xlinked, std::size_t members) const;

  const InheritanceLayout* layout_ = nullptr;
  const std::vector<AnalysisPoint>* points_ = nullptr;
  Eigen::MatrixXd sums_;  // (point, member pair): sum of posterior x equal labels among the four allele pairs
  int64_t block_size_ = 0;
  std::vector<int16_t> masks_;  // (bit below the block's size, vector of the block): -1 where the bit is 1, else 0
  std::vector<std::pair<int32_t, int32_t>> pairs_;  // (u, w), u >= w, in the order of the columns of sums_
  std::vector<int64_t> group_first_;                // pairs of group g: group_first_[g] .. group_first_[g + 1] - 1
  std::vector<Workspace> workspaces_;               // one per worker of the pool
};

}  // namespace parlix::descent_graph_method
