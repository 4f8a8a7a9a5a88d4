#include "model/descent_graph_method.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <numeric>
#include <string>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "host/core/tools.h"
#include "model/inheritance_layout.h"
#include "model/local_kinship.h"
#include "model/marker_emission.h"

namespace parlix::descent_graph_method {
namespace {

constexpr int32_t meiosis_ceiling = 31;

// Adjusted meioses from which a pedigree runs alone on the pool, its vectors split over the
// workers: one such pedigree takes longer on one worker than all the small ones of a study on
// the others. One of 18 takes about a second on one worker; alone, the pool's stops and starts
// at each of its steps would cost more than the workers save, so it runs side by side.
constexpr int32_t alone_meioses = 20;

struct PedigreeGraph {
  InheritanceLayout layout;
  std::vector<LocusData> loci;  // model loci 1..model_loci
};

// The layout and the genotypes of the pedigree. Founders whose data fix their phase keep all
// their meioses; with keep_all_phases every founder does.
PedigreeGraph pedigree_graph(const PedigreeView& pedigree, bool keep_all_phases) {
  PedigreeGraph g;
  g.layout = make_layout(pedigree);
  for (int32_t l = 1; l <= cfg.model_loci; ++l) g.loci.push_back(locus_data(g.layout, pedigree, l));
  std::vector<int32_t> keep;
  if (keep_all_phases) {
    for (const GraphMember& m : g.layout.members)
      if (m.founder >= 0) keep.push_back(m.person);
  } else {
    keep = phase_known_founders(g.layout, pedigree);
  }
  // The members and their order do not depend on the phases kept, so the locus data stay valid.
  if (!keep.empty()) g.layout = make_layout(pedigree, keep);
  return g;
}

// Runs the chain over the pedigree's vectors at the points, handing every stretch of posteriors
// to the consumer's add().
template <class Consumer>
ChainResult run_chain(const PedigreeGraph& g, const std::vector<AnalysisPoint>& points, Conditioning conditioning,
                      Consumer& consumer) {
  InheritanceChain chain;
  return chain.run(g.layout, points, g.loci, conditioning,
                   [&consumer](int32_t first, int32_t count, const double* posteriors) {
                     consumer.add(first, count, posteriors);
                   });
}

LocalKinships kinships_of(const PedigreeGraph& g, const PedigreeView& pedigree, const std::vector<AnalysisPoint>& points,
                          Conditioning conditioning) {
  LocalKinship kinship;
  kinship.start(g.layout, points);
  const ChainResult r = run_chain(g, points, conditioning, kinship);
  LocalKinships out;
  out.zero_likelihood = r.zero_likelihood;
  out.loglikelihood = r.loglikelihood;
  if (r.zero_likelihood) return out;
  const int64_t n = pedigree.persons();
  out.values.assign(points.size(), std::vector<double>(static_cast<std::size_t>(n * (n + 1) / 2)));
  for (std::size_t k = 0; k < points.size(); ++k) {
    for (int64_t i = 1; i <= n; ++i) {
      const int32_t u = g.layout.member_of[static_cast<std::size_t>(i - 1)];
      for (int64_t j = 1; j <= i; ++j) {
        const int32_t w = g.layout.member_of[static_cast<std::size_t>(j - 1)];
        out.values[k][static_cast<std::size_t>(tools::locate_vector_index(i, j) - 1)] =
            kinship.at(static_cast<int32_t>(k), u, w);
      }
    }
  }
  return out;
}

// Half the computer's memory, the most the vectors of one pedigree may take.
double memory_for_vectors() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return 4.0 * 1024.0 * 1024.0 * 1024.0;
  return 0.5 * static_cast<double>(pages) * static_cast<double>(page);
}

void skip_pedigree(const PedigreeView& pedigree, std::string_view reason) {
  msg::write(msg::Route::Standard,
             {msg::cat(msg::warning_head, "PEDIGREE ", sd.pedigree_summary(pedigree.pedigree).name.trim(), reason),
              " THE PEDIGREE IS SKIPPED."});
  sd.run_status.pedigrees_skipped = 1;
}

std::string memory_reason(const InheritanceLayout& layout) {
  return msg::cat(" NEEDS MORE MEMORY FOR ITS ", msg::int_text(int64_t{1} << layout.bits),
                  " INHERITANCE VECTORS THAN THIS COMPUTER OFFERS.");
}

// Why a pedigree is refused: its vectors exceed the meiosis limit, or its vectors at the points
// and `tables` more vectors' worth of per-vector values exceed the memory; empty when it fits.
std::string refusal_of(const InheritanceLayout& layout, const std::vector<AnalysisPoint>& points, int64_t tables) {
  if (layout.bits > meiosis_limit())
    return msg::cat(" HAS ", msg::int_text(layout.bits), " MEIOSES IN ITS INHERITANCE VECTORS;",
                    " DESCENT GRAPHS TAKE AT MOST ", msg::int_text(meiosis_limit()), ".");
  const double bytes = static_cast<double>(InheritanceChain::vectors_needed(points) + tables) * 8.0 *
                       static_cast<double>(int64_t{1} << layout.bits);
  if (bytes > memory_for_vectors()) return memory_reason(layout);
  return {};
}

// Runs work() into `out` when the pedigree fits; the refusal when it does not, or when the memory
// runs out on the way (empty when `out` is complete).
template <class Result, class Work>
std::string attempt(const InheritanceLayout& layout, const std::vector<AnalysisPoint>& points, int64_t tables,
                    Result& out, Work&& work) {
  std::string refusal = refusal_of(layout, points, tables);
  if (!refusal.empty()) return refusal;
  try {
    out = work();
  } catch (const std::bad_alloc&) {
    return memory_reason(layout);
  }
  return {};
}

// The outcome of a pedigree's work: a refusal is reported naming the pedigree, and a zero
// likelihood sets inconsistent_pedigree.
GraphOutcome settle(const PedigreeView& pedigree, const std::string& refusal, bool zero_likelihood) {
  if (!refusal.empty()) {
    skip_pedigree(pedigree, refusal);
    return GraphOutcome::refused;
  }
  if (!zero_likelihood) return GraphOutcome::computed;
  sd.run_status.inconsistent_pedigree = pedigree.pedigree;
  return GraphOutcome::zero_likelihood;
}

// The chromosome types among the points.
bool any_of_type(const std::vector<AnalysisPoint>& points, bool xlinked) {
  return std::any_of(points.begin(), points.end(), [xlinked](const AnalysisPoint& p) { return p.xlinked == xlinked; });
}

SharingResults sharing_of(const PedigreeGraph& g, const PedigreeView& pedigree, const std::vector<AnalysisPoint>& points,
                          Conditioning conditioning, const std::vector<int32_t>& numbers) {
  const SharingData data = sharing_data(g.layout, pedigree);
  Eigen::MatrixXd autosomal;
  Eigen::MatrixXd xlinked;
  const bool has_autosomal = any_of_type(points, false);
  if (has_autosomal) autosomal = standardized_statistics(g.layout, data, numbers, false);
  if (any_of_type(points, true)) xlinked = standardized_statistics(g.layout, data, numbers, true);
  SharingMeans means;
  means.start(points, has_autosomal ? &autosomal : nullptr, xlinked.size() > 0 ? &xlinked : nullptr);
  const ChainResult r = run_chain(g, points, conditioning, means);
  SharingResults out;
  out.zero_likelihood = r.zero_likelihood;
  out.loglikelihood = r.loglikelihood;
  if (r.zero_likelihood) return out;
  const auto stats = static_cast<int32_t>(numbers.size());
  out.statistic.assign(points.size(), std::vector<double>(static_cast<std::size_t>(stats)));
  for (std::size_t k = 0; k < points.size(); ++k)
    for (int32_t j = 0; j < stats; ++j) out.statistic[k][static_cast<std::size_t>(j)] = means.at(static_cast<int32_t>(k), j);
  const Eigen::MatrixXd& null = has_autosomal ? autosomal : xlinked;
  if (null.size() > 0) {
    // Each statistic's distribution in a slot of its own on the pool: its values are sorted in
    // pieces side by side, and the pieces merged; the sorted values do not depend on the split.
    out.null.resize(static_cast<std::size_t>(stats));
    out.lowest.resize(static_cast<std::size_t>(stats));
    const int64_t rows = null.rows();
    const int64_t pieces = vector_pieces(rows) > 1 ? 2 : 1;
    std::vector<std::unique_ptr<double[]>> sorted(static_cast<std::size_t>(stats));
    for (auto& column : sorted) column.reset(new double[static_cast<std::size_t>(rows)]);
    threads::parallel_for(stats * pieces, [&](int64_t task, int32_t) {
      const int64_t j = task / pieces;
      const int64_t first = task % pieces * (rows / pieces);
      const int64_t last = task % pieces == pieces - 1 ? rows : first + rows / pieces;
      double* const to = sorted[static_cast<std::size_t>(j)].get();
      std::copy(null.col(j).data() + first, null.col(j).data() + last, to + first);
      std::sort(to + first, to + last);
    });
    threads::parallel_for(stats, [&](int64_t j, int32_t) {
      double* const column = sorted[static_cast<std::size_t>(j)].get();
      if (pieces > 1) std::inplace_merge(column, column + rows / pieces, column + rows);
      out.null[static_cast<std::size_t>(j)] = null_distribution_of_sorted(column, rows);
      out.lowest[static_cast<std::size_t>(j)] = null.col(j).minCoeff();
    });
  }
  const bool qualitative = std::any_of(numbers.begin(), numbers.end(), [](int32_t n) { return n != q_npl; });
  const bool quantitative = std::find(numbers.begin(), numbers.end(), q_npl) != numbers.end();
  out.weight = (qualitative && data.affected.size() >= 2) || (quantitative && !data.measured.empty()) ? 1.0 : 0.0;
  return out;
}

// The allele-sharing mode of baum; kong_b is absent on a replicate.
GraphOutcome sharing_mode(const PedigreeView& pedigree, double& result, SharingState& state,
                          FArray<double, 1>* kong_b) {
  const std::vector<int32_t> numbers(state.map_stat.begin(), state.map_stat.end());
  return apply_sharing_run(pedigree, sharing_run(pedigree, analysis_points(), numbers), result, state, kong_b);
}

}  // namespace

int32_t get_graph_counts(const PedigreeView& pedigree) { return adjusted_meioses_of(pedigree); }

int32_t meiosis_limit() { return std::min(cfg.maximum_adjusted_meioses, meiosis_ceiling); }

LocalKinships local_kinships(const PedigreeView& pedigree, const std::vector<AnalysisPoint>& points,
                             Conditioning conditioning, bool keep_all_phases) {
  return kinships_of(pedigree_graph(pedigree, keep_all_phases), pedigree, points, conditioning);
}

SharingResults sharing_statistics(const PedigreeView& pedigree, const std::vector<AnalysisPoint>& points,
                                  Conditioning conditioning, const std::vector<int32_t>& numbers, bool keep_all_phases) {
  return sharing_of(pedigree_graph(pedigree, keep_all_phases), pedigree, points, conditioning, numbers);
}

SharingRun sharing_run(const PedigreeView& pedigree, const std::vector<AnalysisPoint>& points,
                       const std::vector<int32_t>& numbers) {
  const PedigreeGraph g = pedigree_graph(pedigree, false);
  const int64_t types = (any_of_type(points, false) ? 1 : 0) + (any_of_type(points, true) ? 1 : 0);
  SharingRun run;
  run.refusal = attempt(g.layout, points, types * static_cast<int64_t>(numbers.size()) + 1, run.results,
                        [&] { return sharing_of(g, pedigree, points, Conditioning::multipoint, numbers); });
  return run;
}

SharingState sharing_state(const std::vector<int32_t>& numbers, int32_t points, int32_t pedigrees) {
  SharingState state;
  const auto statistics = static_cast<int64_t>(numbers.size());
  state.map_stat.allocate(statistics);
  std::copy(numbers.begin(), numbers.end(), state.map_stat.begin());
  state.sharing_statistic.allocate(statistics, points);
  state.stat_density.allocate(statistics, pedigrees);
  return state;
}

GraphOutcome apply_sharing_run(const PedigreeView& pedigree, const SharingRun& run, double& result,
                               SharingState& state, FArray<double, 1>* kong_b) {
  result = 0.0;
  const SharingResults& s = run.results;
  const GraphOutcome outcome = settle(pedigree, run.refusal, s.zero_likelihood);
  if (outcome != GraphOutcome::computed) return outcome;
  result = s.loglikelihood;
  for (std::size_t k = 0; k < s.statistic.size(); ++k)
    for (std::size_t j = 0; j < s.statistic[k].size(); ++j)
      state.sharing_statistic(static_cast<int64_t>(j + 1), static_cast<int64_t>(k + 1)) = s.statistic[k][j];
  if (kong_b == nullptr) return GraphOutcome::computed;
  state.sharing_weight = s.weight;
  for (std::size_t j = 0; j < s.null.size(); ++j) {
    stat_density_type& d = state.stat_density(static_cast<int64_t>(j + 1), pedigree.pedigree);
    d.n = static_cast<int32_t>(s.null[j].value.size());
    d.value.allocate(d.n);
    d.cumulative.allocate(d.n);
    std::copy(s.null[j].value.begin(), s.null[j].value.end(), d.value.data());
    std::copy(s.null[j].cumulative.begin(), s.null[j].cumulative.end(), d.cumulative.data());
    const double reach = -s.weight * s.lowest[j];
    if (reach > 0.0) (*kong_b)(static_cast<int64_t>(j + 1)) = std::min((*kong_b)(static_cast<int64_t>(j + 1)), 1.0 / reach);
  }
  return GraphOutcome::computed;
}

void on_pedigrees(const std::function<void(int32_t pedigree)>& work) {
  std::vector<std::pair<int32_t, int32_t>> order;  // (adjusted meioses, pedigree)
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    const int32_t meioses = get_graph_counts(make_pedigree_view(k));
    if (meioses <= meiosis_limit()) order.emplace_back(meioses, k);
  }
  // The largest first: those of alone_meioses and more one after another, each spreading its
  // vectors over the workers, then the others side by side.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::size_t alone = 0;
  for (; alone < order.size() && order[alone].first >= alone_meioses; ++alone) work(order[alone].second);
  threads::parallel_for(static_cast<int64_t>(order.size() - alone),
                        [&](int64_t task, int32_t) { work(order[alone + static_cast<std::size_t>(task)].second); });
}

KinshipRun kinship_run(const PedigreeView& pedigree, const std::vector<AnalysisPoint>& points) {
  const PedigreeGraph g = pedigree_graph(pedigree, false);
  KinshipRun run;
  run.refusal = attempt(g.layout, points, 0, run.kinships,
                        [&] { return kinships_of(g, pedigree, points, Conditioning::multipoint); });
  return run;
}

GraphOutcome apply_kinship_run(const PedigreeView& pedigree, const KinshipRun& run, double& result) {
  result = 0.0;
  const GraphOutcome outcome = settle(pedigree, run.refusal, run.kinships.zero_likelihood);
  if (outcome != GraphOutcome::computed) return outcome;
  result = run.kinships.loglikelihood;
  for (std::size_t k = 0; k < run.kinships.values.size(); ++k) {
    const std::vector<double>& local = run.kinships.values[k];
    FArray<double, 1>& values = sd.kinship_coefficient(pedigree.pedigree, static_cast<int64_t>(k + 1)).values;
    values.allocate(static_cast<int64_t>(local.size()));
    std::copy(local.begin(), local.end(), values.data());
  }
  return GraphOutcome::computed;
}

GraphOutcome baum(const PedigreeView& pedigree, double& result) {
  return apply_kinship_run(pedigree, kinship_run(pedigree, analysis_points()), result);
}

GraphOutcome baum(const PedigreeView& pedigree, double& result, SharingState& state) {
  return sharing_mode(pedigree, result, state, nullptr);
}

GraphOutcome baum(const PedigreeView& pedigree, double& result, SharingState& state, FArray<double, 1>& kong_b) {
  return sharing_mode(pedigree, result, state, &kong_b);
}

void connect(FArray<int32_t, 1>& component, const FArray<int32_t, 1>& degree, const FArray<int32_t, 2>& neighbor,
             FArray<int32_t, 1>& next) {
  const auto n = static_cast<int32_t>(degree.size());
  std::vector<int32_t> root(static_cast<std::size_t>(n) + 1);
  std::iota(root.begin(), root.end(), 0);
  auto find = [&root](int32_t v) {
    while (root[static_cast<std::size_t>(v)] != v) {
      root[static_cast<std::size_t>(v)] = root[static_cast<std::size_t>(root[static_cast<std::size_t>(v)])];
      v = root[static_cast<std::size_t>(v)];
    }
    return v;
  };
  for (int32_t v = 1; v <= n; ++v) {
    for (int32_t k = 1; k <= degree(v); ++k) {
      const int32_t a = find(v);
      const int32_t b = find(neighbor(k, v));
      // The smaller root survives, so every part's root is its smallest member.
      if (a != b) root[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
    }
  }
  std::vector<int32_t> last(static_cast<std::size_t>(n) + 1, 0);
  for (int32_t v = 1; v <= n; ++v) {
    const int32_t head = find(v);
    component(v) = head;
    next(v) = 0;
    if (last[static_cast<std::size_t>(head)] != 0) next(last[static_cast<std::size_t>(head)]) = v;
    last[static_cast<std::size_t>(head)] = v;
  }
}

}  // namespace parlix::descent_graph_method
