#include "options/npl/npl_trials.h"

#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/units.h"

namespace parlix::npl_option {
namespace {

namespace dgm = descent_graph_method;

// A trial total this far below the observed total still reaches it.
constexpr double reach_tolerance = 1e-10;
constexpr int32_t progress_every = 10000;

bool used(const PedigreeSharing& sharing, int32_t k) { return sharing.used[static_cast<std::size_t>(k - 1)] == 1; }
double weight(const PedigreeSharing& sharing, int32_t k) { return sharing.weight[static_cast<std::size_t>(k - 1)]; }

// One trial of the replicate pool: one replicate per used pedigree.
void count_replicate_trial(const SharingPlan& plan, const PedigreeSharing& sharing, const FArray<double, 2>& test,
                           rng_draws::WichmannHill& stream, FArray<double, 2>& retest, FArray<double, 2>& count) {
  const int64_t n = static_cast<int64_t>(plan.statistics) * plan.points;
  retest.fill(0.0);
  double* total = retest.data();
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    if (!used(sharing, k)) continue;
    const double u = stream.uniform();
    const auto r = static_cast<int32_t>(plan.replicates * u) + 1;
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
// point.
void count_enumeration_trial(const SharingPlan& plan, const PedigreeSharing& sharing, const FArray<double, 2>& test,
                             rng_draws::WichmannHill& stream, std::vector<double>& drawn, FArray<double, 2>& count) {
  drawn.assign(drawn.size(), 0.0);
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    if (!used(sharing, k)) continue;
    const double w = weight(sharing, k);
    for (int32_t j = 1; j <= plan.statistics; ++j) {
      const double u = stream.uniform();
      drawn[static_cast<std::size_t>(j - 1)] += draw_from_density(dgm::stat_density(j, k), u) * w;
    }
  }
  for (int32_t p = 1; p <= plan.points; ++p)
    for (int32_t j = 1; j <= plan.statistics; ++j)
      if (drawn[static_cast<std::size_t>(j - 1)] >= test(j, p) - reach_tolerance) count(j, p) += 1.0;
}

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
  FArray<double, 2> retest(plan.statistics, plan.points);
  std::vector<double> drawn(static_cast<std::size_t>(plan.statistics));
  for (int32_t i = 1; i <= plan.samples; ++i) {
    if (plan.replicates > 0) count_replicate_trial(plan, sharing, t.test, stream, retest, t.pvalue);
    else count_enumeration_trial(plan, sharing, t.test, stream, drawn, t.pvalue);
    if (i % progress_every == 0 && cfg.verbose != 0)
      fmt::write_list_directed(screen_unit, {" GENERATING STATISTICS FOR SAMPLE ", int64_t{i}});
  }
  for (double& p : t.pvalue) p /= plan.samples;
  return t;
}

}  // namespace parlix::npl_option
