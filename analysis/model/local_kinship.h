// Local kinship coefficients: at every analysis point the posterior mean of the kinship of each
// pair of members under the inheritance vector. Under a vector v the kinship of members i and j is
// the chance that an allele drawn from i and one drawn from j carry the same founder-allele label:
// 1/4 of the number of equal labels among the four pairs of their alleles, 1/2 (1 + [the two
// labels of i are equal]) for i with itself. An X-linked male has one allele: he counts it twice,
// which gives him 1 with himself and the share of his one allele with anyone else.
#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Dense>

#include "model/inheritance_chain.h"
#include "model/inheritance_layout.h"

namespace parlix::descent_graph_method {

class LocalKinship {
 public:
  // Sizes the sums for the members of the layout at the points (zero).
  void start(const InheritanceLayout& layout, const std::vector<AnalysisPoint>& points);
  // Adds the posteriors of points first .. first + count - 1 (a PosteriorSink).
  void add(int32_t first, int32_t count, const double* posteriors);
  // The kinship of members u and w at point k (0-based).
  double at(int32_t k, int32_t u, int32_t w) const;

 private:
  static constexpr int32_t block_ = 256;  // vectors per block of the label counts
  const InheritanceLayout* layout_ = nullptr;
  const std::vector<AnalysisPoint>* points_ = nullptr;
  Eigen::MatrixXd sums_;    // (point, member pair): sum of posterior x equal labels among the four allele pairs
  Eigen::MatrixXd counts_;  // (vector of the block, member pair)
  // The labels assign_labels gives the vectors v0 .. v0 + block - 1, one member at a time.
  void block_labels(int64_t v0, bool xlinked);

  std::vector<int16_t> maternal_, paternal_;  // (member, vector of the block)
};

}  // namespace parlix::descent_graph_method
