/*
 * Builds a trait's mean and its gradient in one pass: each predictor value is written straight
 * into dmu(j) and then multiplied by par(j) into mu. A missing ingredient ends the call early with
 * missing set, before the remaining terms are read.
 */
#include "engines/mean_model.h"

#include <algorithm>

#include "engines/user_hooks.h"
#include "host/core/structures.h"

namespace parlix::scoring_engine {

void mean_routine(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par, double& mu,
                  FArray<double, 1>& dmu, int32_t person, int32_t trait, bool& missing) {
  missing = false;
  mu = 0.0;
  // Entries that no term touches, such as those of covariance parameters, must read 0.
  std::fill_n(dmu.data(), model.parameters, 0.0);
  if (model.user_model) {
    int32_t done = 0;
    user_hooks::user_mean(mu, dmu, person, trait, missing, done);
    // With done left at 0, the built-in terms below are added to whatever mu the hook left.
    if (done != 0) return;
  }
  const person_type& who = sd.person(person);
  if (model.inbred_strain_association && who.typed_at_snps != 1) {
    missing = true;
    return;
  }
  for (const MeanTerm& term : model.mean_terms[static_cast<std::size_t>(trait - 1)]) {
    const int32_t j = term.parameter;
    if (!term_value(model, pedigree, term, person, dmu(j))) {
      missing = true;
      return;
    }
    mu += par(j) * dmu(j);
  }
  const int32_t j0 = model.expected_allele_offset(trait);
  for (int32_t a = 1; a <= model.expected_allele_rows; ++a) {
    const double e = model.expected_alleles(a, person);
    if (e >= model.absent) {
      missing = true;
      return;
    }
    dmu(j0 + a) = e;
    mu += par(j0 + a) * e;
  }
}

}  // namespace parlix::scoring_engine
