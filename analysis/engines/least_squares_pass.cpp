/*
 * Forms the normal equations of a least-squares fit of the trait means, one pedigree per call, and
 * gathers the residual spread of the trait variables on the way. linear_least_squares clears its
 * own outputs at each call but adds to the counts and sums in the shared variable records.
 * start_residual_sums therefore has to run before the first pedigree, and finish_residual_sums
 * once after the last.
 */
#include "engines/least_squares_pass.h"

#include <cmath>
#include <deque>

#include "engines/frame_values.h"
#include "engines/mean_model.h"
#include "host/core/structures.h"

namespace parlix::scoring_engine {

void linear_least_squares(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
                          double& ss, FArray<double, 1>& score, FArray<double, 2>& information) {
  const int32_t n = model.parameters;
  ss = 0.0;
  if (score.size() != n) score.allocate(n);
  score.fill(0.0);
  if (information.size(1) != n || information.size(2) != n) information.allocate(n, n);
  information.fill(0.0);
  FArray<double, 1> dmu(n);
  std::deque<FramePattern> patterns;
  const double c = sd.pedigree_copies(pedigree.pedigree);
  // Uses the dmu of the mean just formed, so it must directly follow that call. With c = 2, r = 3
  // and dmu = (1, 0.5) it adds 9 to ss, −6 and −3 to the score and 1 to information(1, 2); the
  // record's sum takes r² = 9 without c.
  const auto add = [&](int32_t t, double y, double mu) {
    const double r = y - mu;
    ss += c * 0.5 * r * r;
    for (int32_t k = 1; k <= n; ++k) {
      score(k) -= c * r * dmu(k);
      if (dmu(k) == 0.0) continue;
      const double cx = c * dmu(k);
      for (int32_t i = 1; i <= n; ++i) information(i, k) += cx * dmu(i);
    }
    variable_type& record = sd.variable(sd.quantitative_trait(t).variable);
    ++record.residual_count;
    record.scale += r * r;
  };
  for (int32_t j = pedigree.first_person; j <= pedigree.last_twin; ++j) {
    if (sd.perm_proband(j) < 0) continue;
    const int32_t p = sd.perm_proband(j);
    if (!model.data_frame.plain) {
      // The false keeps suppressed variables in, as the loop below does.
      read_person(model, pedigree, par, p, false, dmu, patterns,
                  [&](int32_t t, const FrameValue*, double y, double mu) { add(t, y, mu); });
      continue;
    }
    for (int32_t t = 1; t <= model.traits; ++t) {
      const double y = trait_value(model, p, t);
      if (y >= model.absent) continue;
      double mu = 0.0;
      bool missing = false;
      mean_routine(model, pedigree, par, mu, dmu, p, t, missing);
      if (missing) continue;
      add(t, y, mu);
    }
  }
}

namespace {

// The variables of the traits, each once (two traits may analyse one variable).
template <typename F>
void for_each_trait_variable(const ScoringModel& model, F f) {
  for (int32_t t = 1; t <= model.traits; ++t) {
    const int32_t v = sd.quantitative_trait(t).variable;
    bool seen = false;
    for (int32_t s = 1; s < t; ++s) seen = seen || sd.quantitative_trait(s).variable == v;
    if (!seen) f(sd.variable(v));
  }
}

}  // namespace

void start_residual_sums(const ScoringModel& model) {
  for_each_trait_variable(model, [](variable_type& record) {
    record.residual_count = 0;
    record.scale = 0.0;
  });
}

void finish_residual_sums(const ScoringModel& model) {
  for_each_trait_variable(model, [](variable_type& record) {
    // Turns the sum of squares into a root mean square in place, so a variable must be visited
    // once: 16 over 4 values gives 2, and a second visit would give 0.71. Without values the scale
    // is 1, which avoids dividing by 0.
    record.scale = record.residual_count <= 0 ? 1.0 : std::sqrt(record.scale / record.residual_count);
  });
}

}  // namespace parlix::scoring_engine
