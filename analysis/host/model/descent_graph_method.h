// Descent-graph machinery of the host: the complexity count of a pedigree, its inheritance
// vectors at the analysis points of the map with the local kinships they give, and the connected
// parts of a small graph. docs/descent-graphs.md describes the model.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/farray.h"
#include "host/model/inheritance_chain.h"
#include "host/model/pedigree_view.h"

namespace parlix::descent_graph_method {

// Adjusted number of meioses of the pedigree last screened by get_graph_counts.
inline int32_t adjusted_meioses = 0;

// Leaves the pedigree's adjusted number of meioses in adjusted_meioses: 2 x its non-founder
// members (an MZ twin set counts once) - its founders with children.
void get_graph_counts(const PedigreeView& pedigree);

// The most meioses a pedigree's inheritance vectors may have: min(maximum_adjusted_meioses, 31).
int32_t meiosis_limit();

enum class GraphOutcome {
  computed,
  zero_likelihood,  // the pedigree's genotypes are impossible: cfg.inconsistent_pedigree is set
  refused,          // too many meioses, or too little memory for the vectors: cfg.pedigrees_skipped is set
};

// The local kinship of every pair of the pedigree's persons at every analysis point, packed as
// the kinship_coefficient vectors are (pair i, j at locate_vector_index(i, j, first_person - 1)),
// and the log-likelihood of the genotypes at the model loci.
struct LocalKinships {
  bool zero_likelihood = false;
  double loglikelihood = 0.0;
  std::vector<std::vector<double>> values;  // one vector per analysis point
};

// The engine behind baum's kinship mode. `keep_all_phases` leaves every founder's meioses in the
// vectors (no founder-phase reduction). May throw std::bad_alloc.
LocalKinships local_kinships(const PedigreeView& pedigree, const std::vector<AnalysisPoint>& points,
                             Conditioning conditioning, bool keep_all_phases = false);

// Kinship mode: fills kinship_coefficient(pedigree, k)%values for the analysis points k = 1..P
// (the caller allocates kinship_coefficient) with the multipoint local kinships; result receives
// the log-likelihood. A pedigree above meiosis_limit(), or whose 2^m vectors do not fit in memory,
// is refused with a warning naming it and pedigrees_skipped = 1; a pedigree whose genotypes are
// impossible sets inconsistent_pedigree to its number. Neither writes any kinship. Draws nothing.
[[nodiscard]] GraphOutcome baum(const PedigreeView& pedigree, double& result);

// Connected parts of the graph of vertices 1..n (n = size of degree): neighbor(1..degree(v), v)
// are the neighbours of v, each link listed from both ends. component(v) receives the smallest
// member of v's part, which heads the part's chain; next(v) the next larger member, 0 after the
// last. A vertex without neighbours is a part of its own.
void connect(FArray<int32_t, 1>& component, const FArray<int32_t, 1>& degree, const FArray<int32_t, 2>& neighbor,
             FArray<int32_t, 1>& next);

}  // namespace parlix::descent_graph_method
