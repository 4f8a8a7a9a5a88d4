#include "options/npl/npl_trials.h"

#include <algorithm>
#include <span>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/thread_pool.h"
#include "host/core/units.h"

namespace parlix::npl_option {
namespace {

namespace dgm = descent_graph_method;

// A trial total this far below the observed total still reaches it.
constexpr double reach_tolerance = 1e-10;
constexpr int32_t progress_every = 10000;
// Trials whose uniforms are drawn at once, and trials of one task on the pool.
constexpr int32_t trials_per_batch = 250;
constexpr int32_t trials_per_task = 10;

bool used(const PedigreeSharing& sharing, int32_t k) { return sharing.used[static_cast<std::size_t>(k - 1)] == 1; }
double weight(const PedigreeSharing& sharing, int32_t k) { return sharing.weight[static_cast<std::size_t>(k - 1)]; }

// One trial of the replicate pool: one replicate per used pedigree, picked by the trial's
// uniforms u (one per used pedigree, in pedigree order).
void count_replicate_trial(const SharingPlan& plan, const PedigreeSharing& sharing, const FArray<double, 2>& test,
                           const double* u, FArray<double, 2>& retest, FArray<double, 2>& count) {
  const int64_t n = static_cast<int64_t>(plan.statistics) * plan.points;
  retest.fill(0.0);
  double* total = retest.data();
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    if (!used(sharing, k)) continue;
    const auto r = static_cast<int32_t>(plan.replicates * *u++) + 1;
    const double w = weight(sharing, k);
    const double* s = sharing.statistic.ptr(1, 1, r, k);
    for (int64_t e = 0; e < n; ++e) total[e] += w * s[e];
  }
  const double* observed = test.data();
  double* reached = count.data();
  for (int64_t e = 0; e < n; ++e)
    if (total[e] >= observed[e] - reach_tolerance) reached[e] += 1.0;
}

// One trial of the full enumeration: one value per used pedigree and statistic, the same at every
// point, drawn by the trial's uniforms u (per used pedigree in order, per statistic).
void count_enumeration_trial(const SharingPlan& plan, const PedigreeSharing& sharing, const FArray<double, 2>& test,
                             const double* u, std::vector<double>& drawn, FArray<double, 2>& count) {
  drawn.assign(drawn.size(), 0.0);
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    if (!used(sharing, k)) continue;
    const double w = weight(sharing, k);
    for (int32_t j = 1; j <= plan.statistics; ++j)
      drawn[static_cast<std::size_t>(j - 1)] += draw_from_density(sharing.arrays.stat_density(j, k), *u++) * w;
  }
  for (int32_t p = 1; p <= plan.points; ++p)
    for (int32_t j = 1; j <= plan.statistics; ++j)
      if (drawn[static_cast<std::size_t>(j - 1)] >= test(j, p) - reach_tolerance) count(j, p) += 1.0;
}

// A worker's buffers and its counts of trials reaching the observed totals.
struct TrialWorkspace {
  FArray<double, 2> retest;
  std::vector<double> drawn;
  FArray<double, 2> count;
};

}  // namespace

double draw_from_density(const dgm::stat_density_type& density, double u) {
  int32_t low = 1;
  int32_t high = density.n;
  while (low != high) {
    const int32_t mid = (low + high) / 2;
    if (density.cumulative(mid) >= u) high = mid;
    else low = mid + 1;
  }
  return density.value(high);
}

SharingTest sharing_p_values(const SharingPlan& plan, const PedigreeSharing& sharing, rng_draws::WichmannHill& stream) {
  SharingTest t;
  t.test.allocate(plan.statistics, plan.points);
  t.pvalue.allocate(plan.statistics, plan.points);
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    if (!used(sharing, k)) continue;
    const double w = weight(sharing, k);
    for (int32_t p = 1; p <= plan.points; ++p)
      for (int32_t j = 1; j <= plan.statistics; ++j) t.test(j, p) += w * sharing.statistic(j, p, 0, k);
  }
  // The trials go in batches: a batch's uniforms are drawn from the stream first, trial after
  // trial in the order above, and its trials are then counted side by side on the pool, each
  // worker into counts of its own. Counts are whole numbers, so their sum is exact in any order.
  const int64_t used_pedigrees = std::count(sharing.used.begin(), sharing.used.end(), 1);
  const int64_t per_trial = plan.replicates > 0 ? used_pedigrees : used_pedigrees * plan.statistics;
  std::vector<double> uniforms(static_cast<std::size_t>(trials_per_batch * per_trial));
  const int64_t tasks = (trials_per_batch + trials_per_task - 1) / trials_per_task;
  std::vector<TrialWorkspace> workspaces(static_cast<std::size_t>(threads::workers_for(tasks)));
  for (TrialWorkspace& w : workspaces) {
    w.retest.allocate(plan.statistics, plan.points);
    w.drawn.resize(static_cast<std::size_t>(plan.statistics));
    w.count.allocate(plan.statistics, plan.points);
  }
  for (int32_t first = 1; first <= plan.samples; first += trials_per_batch) {
    const int32_t trials = std::min(trials_per_batch, plan.samples - first + 1);
    const auto drawn = static_cast<std::size_t>(trials * per_trial);
    stream.uniform(std::span<double>(uniforms.data(), drawn));
    threads::parallel_for((trials + trials_per_task - 1) / trials_per_task, [&](int64_t task, int32_t worker) {
      TrialWorkspace& w = workspaces[static_cast<std::size_t>(worker)];
      const int32_t end = std::min<int32_t>(trials, static_cast<int32_t>((task + 1) * trials_per_task));
      for (auto i = static_cast<int32_t>(task * trials_per_task); i < end; ++i) {
        const double* u = uniforms.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(per_trial);
        if (plan.replicates > 0) count_replicate_trial(plan, sharing, t.test, u, w.retest, w.count);
        else count_enumeration_trial(plan, sharing, t.test, u, w.drawn, w.count);
      }
    });
    for (int32_t i = first; i < first + trials; ++i)
      if (i % progress_every == 0 && cfg.verbose != 0)
        fmt::write_list_directed(screen_unit, {" GENERATING STATISTICS FOR SAMPLE ", int64_t{i}});
  }
  for (const TrialWorkspace& w : workspaces)
    for (int64_t e = 0; e < t.pvalue.size(); ++e) t.pvalue.data()[e] += w.count.data()[e];
  for (double& p : t.pvalue) p /= plan.samples;
  return t;
}

}  // namespace parlix::npl_option
