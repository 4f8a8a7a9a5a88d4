// Descent-graph machinery of the host: the complexity count of a pedigree, its inheritance
// vectors at the analysis points of the map with the local kinships and allele-sharing
// statistics they give, and the connected parts of a small graph. docs/descent-graphs.md
// describes the model and the statistics. The module keeps no state: the allele-sharing arrays it
// fills belong to the NPL option, which passes them in as a SharingState.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/core/farray.h"
#include "host/core/pedigree_view.h"
#include "model/inheritance_chain.h"
#include "model/sharing_statistics.h"

namespace parlix::descent_graph_method {

// The null distribution of one statistic in one pedigree: n distinct values, ascending, with
// their cumulative probabilities (the last 1).
struct stat_density_type {
  int32_t n = 0;
  FArray<double, 1> cumulative;
  FArray<double, 1> value;
};

// The allele-sharing arrays of the NPL option, which owns them and hands them to baum and
// apply_sharing_run: the statistic number of each reported statistic, the current pedigree's
// statistics at the analysis points (statistic, point), the null distributions (statistic,
// pedigree) and the weight of the pedigree last analysed on the real data.
struct SharingState {
  FArray<int32_t, 1> map_stat;
  FArray<double, 2> sharing_statistic;
  FArray<stat_density_type, 2> stat_density;
  double sharing_weight = 0.0;
};

// The state of the statistics `numbers` at `points` analysis points for `pedigrees` pedigrees:
// the statistics 0, the null distributions empty, the weight 0.
SharingState sharing_state(const std::vector<int32_t>& numbers, int32_t points, int32_t pedigrees);

// The pedigree's adjusted number of meioses: 2 x its non-founder members (an MZ twin set counts
// once) - its founders with children.
[[nodiscard]] int32_t get_graph_counts(const PedigreeView& pedigree);

// The most meioses a pedigree's inheritance vectors may have: min(maximum_adjusted_meioses, 31).
int32_t meiosis_limit();

enum class GraphOutcome {
  computed,
  zero_likelihood,  // the pedigree's genotypes are impossible: sd.run_status.inconsistent_pedigree is set
  refused,          // too many meioses, or too little memory for the vectors: sd.run_status.pedigrees_skipped is set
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

// The allele-sharing statistics `numbers` of the pedigree at every analysis point (posterior
// means of the standardized statistics), their null distributions and lowest values, and the
// pedigree's weight: 1 when it has two affected members (statistics of affection) or a member
// with a trait value (Q-NPL), else 0. The null distributions and lowest values come from the
// autosomal statistics when the map has autosomal points, else from the X-linked ones.
struct SharingResults {
  bool zero_likelihood = false;
  double loglikelihood = 0.0;
  std::vector<std::vector<double>> statistic;  // (point)(statistic)
  std::vector<NullDistribution> null;          // per statistic
  std::vector<double> lowest;                  // per statistic: its smallest value over the vectors
  double weight = 0.0;
};
SharingResults sharing_statistics(const PedigreeView& pedigree, const std::vector<AnalysisPoint>& points,
                                  Conditioning conditioning, const std::vector<int32_t>& numbers,
                                  bool keep_all_phases = false);

// Runs work(pedigree) for every pedigree within meiosis_limit() on the pool's threads, the
// pedigrees of most adjusted meioses first: from 20 adjusted meioses one after another, each
// spreading its vectors over the workers, the others side by side, one per task. work() must
// write nothing shared but its pedigree's own slot; the results are then those of one thread.
void on_pedigrees(const std::function<void(int32_t pedigree)>& work);

// What kinship mode finds for one pedigree before anything shared is written: the reason of a
// refusal (empty when the pedigree was analysed) and the local kinships at the analysis points.
struct KinshipRun {
  std::string refusal;
  LocalKinships kinships;
};
KinshipRun kinship_run(const PedigreeView& pedigree, const std::vector<AnalysisPoint>& points);

// Writes what kinship_run found as baum does in kinship mode (below).
[[nodiscard]] GraphOutcome apply_kinship_run(const PedigreeView& pedigree, const KinshipRun& run, double& result);

// What the allele-sharing mode finds for one pedigree before anything shared is written: the
// reason of a refusal (empty when the pedigree was analysed) and the results.
struct SharingRun {
  std::string refusal;
  SharingResults results;
};

// The allele-sharing mode's work on one pedigree with the statistics `numbers` at the analysis
// points: it writes nothing shared, so pedigrees may run on several threads at once.
SharingRun sharing_run(const PedigreeView& pedigree, const std::vector<AnalysisPoint>& points,
                       const std::vector<int32_t>& numbers);

// Writes what sharing_run found into `state` as baum does (below): with kong_b as on the real
// data, without it as on a replicate. Refusals and a zero likelihood as there.
[[nodiscard]] GraphOutcome apply_sharing_run(const PedigreeView& pedigree, const SharingRun& run, double& result,
                                             SharingState& state, FArray<double, 1>* kong_b);

// Kinship mode: fills kinship_coefficient(pedigree, k)%values for the analysis points k = 1..P
// (the caller allocates kinship_coefficient) with the multipoint local kinships; result receives
// the log-likelihood. A pedigree above meiosis_limit(), or whose 2^m vectors do not fit in memory,
// is refused with a warning naming it and pedigrees_skipped = 1; a pedigree whose genotypes are
// impossible sets inconsistent_pedigree to its number. Neither writes any kinship. Draws nothing.
[[nodiscard]] GraphOutcome baum(const PedigreeView& pedigree, double& result);

// The allele-sharing mode on a replicate: writes state.sharing_statistic(j, point) for the
// statistics state.map_stat(j) at every analysis point. Refusals and a zero likelihood as in
// kinship mode, with nothing written.
[[nodiscard]] GraphOutcome baum(const PedigreeView& pedigree, double& result, SharingState& state);

// The allele-sharing mode on the real data: writes the statistics as on a replicate, leaves the
// pedigree's weight w in state.sharing_weight, fills state.stat_density(j, pedigree) and lowers
// kong_b(j) to 1 / (w |lowest_j|) where statistic j can go below 0 and w is not 0.
[[nodiscard]] GraphOutcome baum(const PedigreeView& pedigree, double& result, SharingState& state,
                                FArray<double, 1>& kong_b);

// Connected parts of the graph of vertices 1..n (n = size of degree): neighbor(1..degree(v), v)
// are the neighbours of v, each link listed from both ends. component(v) receives the smallest
// member of v's part, which heads the part's chain; next(v) the next larger member, 0 after the
// last. A vertex without neighbours is a part of its own.
void connect(FArray<int32_t, 1>& component, const FArray<int32_t, 1>& degree, const FArray<int32_t, 2>& neighbor,
             FArray<int32_t, 1>& next);

}  // namespace parlix::descent_graph_method
