/*
 * Draws the trait values of one pedigree in a single joint draw. A first pass over persons and
 * traits lists the values that have a mean; the covariance of every pair in that list is then
 * assembled, and the draw fills the list's places in the output matrix. The genotype effects are
 * read from the current genotypes in sd, so these must be dropped beforehand. A fault ends the
 * work at once and is returned with the person and trait where there is one.
 */
#include "options/trait_simulation/trait_draws.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engines/mean_model.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::simulate_traits_option {

double genotype_effect_of(const SimulationModel& model, int32_t i, int32_t t) {
  if (model.major_locus < 1) return 0.0;
  const int32_t g1 = sd.genotype(1, i, model.major_locus);
  const int32_t g2 = sd.genotype(2, i, model.major_locus);
  if (g1 < 1 || g2 < 1) return 0.0;
  return model.genotype_effect(t, std::min(g1, g2), std::max(g1, g2));
}

DrawOutcome draw_pedigree_traits(const Constants& c, const SimulationModel& model, const PedigreeView& pedigree,
                                 rng_draws::WichmannHill& stream, FArray<double, 2>& values) {
  using Fault = DrawOutcome::Fault;
  const int32_t traits = c.quantitative_traits;
  values.allocate(traits, pedigree.persons());
  // Everything starts as missing, and only a drawn value replaces it. A return before the draw
  // therefore leaves the whole matrix at c.absent.
  values.fill(c.absent);
  // The simulated values in draw order: (person, trait) with the mean.
  struct Entry {
    int32_t person;
    int32_t trait;
  };
  std::vector<Entry> entries;
  std::vector<double> means;
  FArray<double, 1> dmu(std::max(model.mean_model.parameters, 1));
  for (int32_t i = pedigree.first_person; i <= pedigree.last_twin; ++i) {
    for (int32_t t = 1; t <= traits; ++t) {
      double mu = 0.0;
      bool missing = false;
      scoring_engine::mean_routine(model.mean_model, pedigree, model.covariance.par, mu, dmu, i, t, missing);
      // A skipped value gets no entry, so the covariance matrix has no row for it and the
      // remaining traits of the person are still drawn.
      if (missing) continue;
      const double m = mu + genotype_effect_of(model, i, t);
      if (!std::isfinite(m)) return {Fault::MeanNotFinite, i, t, m};
      entries.push_back({i, t});
      means.push_back(m);
    }
  }
  const auto n = static_cast<int64_t>(entries.size());
  // No value has a mean: this is no fault, and the pedigree is written with its traits blank.
  if (n == 0) return {};
  const auto entry = [&](int64_t a) { return entries[static_cast<std::size_t>(a - 1)]; };
  FArray<double, 1> mean(n);
  FArray<double, 2> covariance(n, n);
  for (int64_t a = 1; a <= n; ++a) {
    const Entry ea = entry(a);
    mean(a) = means[static_cast<std::size_t>(a - 1)];
    // Only the lower triangle is assembled and then mirrored: 3 values need 6 covariances, not 9.
    // Entries are in person order, so ea.person is never below eb.person when the pair index is
    // formed.
    for (int64_t b = 1; b <= a; ++b) {
      const Entry eb = entry(b);
      const int64_t pair = tools::locate_vector_index(ea.person, eb.person, pedigree.first_person - 1);
      const double v = cov_build_option::assemble_covariance(c, model.covariance, pedigree, {ea.person, eb.person},
                                                             {ea.trait, eb.trait}, pair);
      if (!std::isfinite(v)) return {Fault::CovarianceNotFinite, ea.person, ea.trait, mean(a)};
      covariance(a, b) = v;
      covariance(b, a) = v;
    }
  }
  FArray<double, 1> x(n);
  int32_t error = 0;
  rng_draws::multinormal_deviate(stream, mean, covariance, x, error);
  if (error != 0) return {Fault::NotPositiveDefinite};
  for (int64_t a = 1; a <= n; ++a) {
    const Entry e = entry(a);
    // A value at or above c.absent would be taken for a missing one and blanked by the record
    // writer, so it is reported as a fault instead.
    if (!std::isfinite(x(a)) || x(a) >= c.absent) return {Fault::ValueNotWritable, e.person, e.trait, mean(a), x(a)};
    values(e.trait, e.person - pedigree.first_person + 1) = x(a);
  }
  return {};
}

}  // namespace parlix::simulate_traits_option
