// Allele-sharing statistics of a pedigree under each inheritance vector, standardized under the
// uniform distribution of the vectors, with their null distributions.
//
// Statistic numbers (the host's numbering, which map_stat selects):
//   1  Q-NPL: sum over pairs i < j of members with trait values of y_i y_j (IBD_ij(v) - E IBD_ij)
//   2  recessive: affected pairs sharing two alleles identical by descent
//   7  additive pairs: alleles identical by descent summed over the affected pairs
//   8  additive all: the mean, over every choice of one allele of each affected member, of the
//      product of the factorials of the numbers of times each founder allele was chosen
//   10 dominant: affected pairs sharing at least one allele identical by descent
// The other numbers up to 12 are reserved and give 0. IBD_ij(v) is the number of founder alleles
// two members share (the common part of their two labels, counted with multiplicity); an X-linked
// male counts his one allele twice. Expectations E are over the uniform vectors.
#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Dense>

#include "host/core/pedigree_view.h"
#include "model/inheritance_chain.h"
#include "model/inheritance_layout.h"

namespace parlix::descent_graph_method {

inline constexpr int32_t q_npl = 1;
inline constexpr int32_t recessive_pairs = 2;
inline constexpr int32_t additive_pairs = 7;
inline constexpr int32_t additive_all = 8;
inline constexpr int32_t dominant_pairs = 10;

// Who enters the statistics: affected members (an MZ twin set is affected when one of its members
// is) and members with a trait value (the first value of the set's members in block order).
struct SharingData {
  std::vector<int32_t> affected;  // member numbers
  std::vector<int32_t> measured;  // member numbers with a value of the trait
  std::vector<double> trait;      // their values
};

// The affected members by affected_number, affected_designator and all_affected, and the members
// with a value of the first quantitative trait's variable (none without quantitative traits).
SharingData sharing_data(const InheritanceLayout& layout, const PedigreeView& pedigree);

// The standardized statistics Z_j(v) = (S_j(v) - mean) / SD under the uniform vectors, one column
// per requested statistic number; a statistic whose every value is the same gives 0.
Eigen::MatrixXd standardized_statistics(const InheritanceLayout& layout, const SharingData& data,
                                        const std::vector<int32_t>& numbers, bool xlinked);

// The distinct values of a column of Z (equal within 1e-9 merged into the smallest of them),
// ascending, with their cumulative probabilities under the uniform vectors; the last is 1.
struct NullDistribution {
  std::vector<double> value;
  std::vector<double> cumulative;
};
// The distribution of a column's values already sorted in ascending order.
NullDistribution null_distribution_of_sorted(const double* sorted, int64_t size);

// The posterior mean of each statistic at each point (a PosteriorSink), from the Z of the point's
// chromosome type.
class SharingMeans {
 public:
  void start(const std::vector<AnalysisPoint>& points, const Eigen::MatrixXd* autosomal, const Eigen::MatrixXd* xlinked);
  void add(int32_t first, int32_t count, const double* posteriors);
  double at(int32_t point, int32_t j) const { return sums_(point, j); }

 private:
  const std::vector<AnalysisPoint>* points_ = nullptr;
  const Eigen::MatrixXd* autosomal_ = nullptr;
  const Eigen::MatrixXd* xlinked_ = nullptr;
  Eigen::MatrixXd sums_;  // (point, statistic)
  std::vector<Eigen::MatrixXd> parts_;  // per piece of the vectors: its share of the sums of a stretch
};

}  // namespace parlix::descent_graph_method
