#include "options/family_scan/family_scan_prep_option.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

#include "engines/covariance_model.h"
#include "engines/frame_values.h"
#include "engines/mean_model.h"
#include "engines/scoring_model.h"
#include "host/core/constants.h"
#include "host/core/linear_algebra.h"
#include "host/core/messages.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "options/family_scan/family_scan_observation_pairs.h"

namespace parlix::family_scan_prep_option {
namespace {


constexpr double pivot_floor = 1.0e-8;

struct Setup {
  const scoring_engine::ScoringModel& model;
  const FArray<double, 1>& par;  // the null estimates
  const FArray<double, 2>& constraint_null_matrix;
  int32_t p;
  FArray<double, 1> dmu;
  FArray<double, 1> dcov;
  std::vector<double> dcov_sum;
  std::deque<scoring_engine::FramePattern>& scratch;
};

// The missing map of the pedigree and the frame's value of each observation (null where it is y′
// of its trait); returns the number of observations.
int32_t mark_missing(Setup& s, const PedigreeView& view, FArray<bool, 2>& missing, ObservationValues& values) {
  missing.allocate(Bounds(1, s.model.traits), Bounds(view.first_person, view.last_twin));
  missing.fill(false);
  values.clear();
  int32_t n = 0;
  for (int32_t k = view.first_person; k <= view.last_twin; ++k) {
    const int32_t i = std::abs(sd.perm_proband(k));
    const uint64_t traits = sd.person(i).typed_at_snps != 1
                                ? 0
                                : scoring_engine::measured_traits(s.model, view, s.par, i, false, s.dmu);
    const scoring_engine::FramePattern* pattern =
        traits == 0 || s.model.data_frame.plain ? nullptr : &scoring_engine::pattern_of(s.model, traits, s.scratch);
    std::size_t at = 0;
    for (int32_t l = 1; l <= s.model.traits; ++l) {
      missing(l, k) = ((traits >> (l - 1)) & 1u) == 0;
      if (missing(l, k)) continue;
      values.push_back(pattern == nullptr || pattern->plain ? nullptr : &pattern->values[at]);
      ++at;
      ++n;
    }
  }
  return n;
}

// Column j of the design: the mean derivatives along the free directions.
void store_design(Setup& s, FArray<double, 2>& design, int32_t j) {
  const int32_t m = s.model.mean_parameters;
  if (!s.constraint_null_matrix.allocated()) {
    for (int32_t a = 1; a <= m; ++a) design(a, j) = s.dmu(a);
    return;
  }
  for (int32_t a = 1; a <= s.p; ++a) {
    double sum = 0.0;
    for (int32_t b = 1; b <= m; ++b) sum += s.constraint_null_matrix(a, b) * s.dmu(b);
    design(a, j) = sum;
  }
}

// Residuals, design and the upper triangle of the covariances of the observations.
[[nodiscard]] bool fill_tableau(Setup& s, const PedigreeView& view, const FArray<bool, 2>& missing,
                                const ObservationValues& values, FArray<double, 2>& omega, FArray<double, 2>& design) {
  const int32_t n = omega.size(1) - 1;
  const auto value_of = [&values](int32_t j) { return values[static_cast<std::size_t>(j - 1)]; };
  auto observation = [&](int32_t j, int32_t i, int32_t l) {
    double mu = 0.0;
    bool mean_missing = false;
    if (const scoring_engine::FrameValue* value = value_of(j); value != nullptr) {
      scoring_engine::frame_mean(s.model, view, s.par, *value, i, mu, s.dmu, mean_missing);
      omega(j, n + 1) = scoring_engine::frame_value(s.model, i, *value) - mu;
    } else {
      scoring_engine::mean_routine(s.model, view, s.par, mu, s.dmu, i, l, mean_missing);
      omega(j, n + 1) = scoring_engine::trait_value(s.model, i, l) - mu;
    }
    store_design(s, design, j);
  };
  auto pair = [&](int32_t j, int32_t c, const std::array<int32_t, 2>& persons, int64_t index,
                  const std::array<int32_t, 2>& traits, bool twin) {
    double cov = 0.0;
    const std::array<const scoring_engine::FrameValue*, 2> both{value_of(j), value_of(c)};
    if (both[0] == nullptr && both[1] == nullptr
            ? !scoring_engine::covariance_routine(s.model, view, s.par, cov, s.dcov, persons, index, traits, twin)
            : !scoring_engine::combined_covariance(s.model, view, s.par, persons, traits, both, index, twin, cov, s.dcov,
                                                   s.dcov_sum))
      return false;
    omega(j, c) = cov;
    return true;
  };
  return walk_observation_pairs(view, s.model.traits, missing, observation, pair);
}

// The trait of every observation of the pedigree, in observation order.
std::vector<int32_t> observation_traits(const PedigreeView& view, int32_t traits, const FArray<bool, 2>& missing) {
  std::vector<int32_t> trait;
  for (int32_t k = view.first_person; k <= view.last_twin; ++k)
    for (int32_t l = 1; l <= traits; ++l)
      if (!missing(l, k)) trait.push_back(l);
  return trait;
}

// The scale of every trait: the square root of the mean variance of its values under the null
// model (1 for a trait without a value or without variance), read from the unswept tableaus; 1 for
// every trait of a frame that decorrelates them, whose values are of size about 1 already and
// whose constraint rows may hold the parameters of several traits.
std::vector<double> trait_scales(const scoring_engine::ScoringModel& model) {
  const int32_t traits = model.traits;
  std::vector<double> scale(static_cast<std::size_t>(traits), 1.0);
  const std::vector<double>& lean = model.data_frame.lean;
  if (std::any_of(lean.begin(), lean.end(), [](double x) { return x != 0.0; })) return scale;
  std::vector<double> sum(static_cast<std::size_t>(traits), 0.0);
  std::vector<int32_t> values(static_cast<std::size_t>(traits), 0);
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    const pedigree_summary_type& summary = sd.pedigree_summary(k);
    const std::vector<int32_t> trait = observation_traits(make_pedigree_view(k), traits, summary.trait_missing);
    for (int32_t j = 1; j <= summary.observations; ++j) {
      const auto t = static_cast<std::size_t>(trait[static_cast<std::size_t>(j - 1)] - 1);
      sum[t] += summary.swept_tableau(j, j);
      ++values[t];
    }
  }
  for (std::size_t t = 0; t < scale.size(); ++t) {
    const double variance = values[t] > 0 ? sum[t] / values[t] : 0.0;
    if (variance > 0.0 && std::isfinite(variance)) scale[t] = std::sqrt(variance);
  }
  return scale;
}

// Subtracts D S D' (S = -V^-1, times the t factor) from the information sum.
void add_mean_information(const Setup& s, const FArray<double, 2>& design, const FArray<double, 2>& omega,
                          FArray<double, 2>& information) {
  const int32_t n = omega.size(1) - 1;
  if (n == 0) return;
  double factor = 1.0;
  if (s.model.t_model) {
    const double nu = s.par(s.model.parameters);
    factor = (n + nu) / (n + nu + 2.0);
  }
  FArray<double, 2> ds(s.p, n);
  ds.fill(0.0);
  for (int32_t b = 1; b <= n; ++b)
    for (int32_t y = 1; y <= n; ++y) {
      const double sv = omega(y, b);
      if (sv == 0.0) continue;
      for (int32_t a = 1; a <= s.p; ++a) ds(a, b) += design(a, y) * sv;
    }
  for (int32_t a = 1; a <= s.p; ++a)
    for (int32_t c = 1; c <= s.p; ++c) {
      double sum = 0.0;
      for (int32_t b = 1; b <= n; ++b) sum += ds(a, b) * design(c, b);
      information(a, c) -= factor * sum;
    }
}

}  // namespace

void snp_ped_gwas_setup(const FArray<double, 1>& null_par, const scoring_engine::ScoringModel& model,
                        const FArray<double, 2>& constraint_null_matrix, FArray<double, 2>& null_mean_fisher_inverse,
                        std::vector<double>& trait_scale, FrameObservations& observations, int32_t& error) {
  error = 0;
  null_mean_fisher_inverse.fill(0.0);
  Setup s{model,
          null_par,
          constraint_null_matrix,
          static_cast<int32_t>(null_mean_fisher_inverse.size(1)),
          FArray<double, 1>(model.parameters),
          FArray<double, 1>(model.parameters),
          {},
          observations.scratch};
  s.dcov.fill(0.0);
  observations.values.assign(static_cast<std::size_t>(cfg.pedigrees), {});
  // First every pedigree's covariances and residuals in the traits' own units.
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    const PedigreeView view = make_pedigree_view(k);
    pedigree_summary_type& summary = sd.pedigree_summary(k);
    ObservationValues& values = observations.values[static_cast<std::size_t>(k - 1)];
    const int32_t n = mark_missing(s, view, summary.trait_missing, values);
    summary.observations = n;
    summary.swept_tableau.allocate(n + 1, n + 1);
    summary.mean_derivative.allocate(s.p, n);
    if (!fill_tableau(s, view, summary.trait_missing, values, summary.swept_tableau, summary.mean_derivative)) {
      error = 1;
      return;
    }
  }
  // Then each pedigree in the traits' scales, swept, and its mean information.
  trait_scale = trait_scales(model);
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    pedigree_summary_type& summary = sd.pedigree_summary(k);
    FArray<double, 2>& omega = summary.swept_tableau;
    const int32_t n = summary.observations;
    const std::vector<int32_t> trait = observation_traits(make_pedigree_view(k), model.traits, summary.trait_missing);
    const auto scale_of = [&](int32_t j) {
      return trait_scale[static_cast<std::size_t>(trait[static_cast<std::size_t>(j - 1)] - 1)];
    };
    for (int32_t j = 1; j <= n; ++j) {
      for (int32_t c = j; c <= n; ++c) omega(j, c) /= scale_of(j) * scale_of(c);
      omega(j, n + 1) /= scale_of(j);
    }
    for (int32_t p = 1; p <= n; ++p) {
      if (!(omega(p, p) >= pivot_floor)) omega(p, p) = pivot_floor;
      linear_algebra::half_sweep(omega, p, false);
    }
    linear_algebra::symmetrize(omega);
    add_mean_information(s, summary.mean_derivative, omega, null_mean_fisher_inverse);
  }
  invert_null_information(null_mean_fisher_inverse, error);
}

void invert_null_information(FArray<double, 2>& information, int32_t& error) {
  // Inverted with every free direction in units of its own information (d the inverse square
  // roots of the diagonal): (d I d)^-1 = d^-1 I^-1 d^-1, judged on numbers of one size.
  const int64_t n = information.size(1);
  std::vector<double> d(static_cast<std::size_t>(n), 1.0);
  for (int64_t a = 1; a <= n; ++a)
    if (information(a, a) > 0.0 && std::isfinite(information(a, a)))
      d[static_cast<std::size_t>(a - 1)] = 1.0 / std::sqrt(information(a, a));
  for (int64_t a = 1; a <= n; ++a)
    for (int64_t b = 1; b <= n; ++b) information(a, b) *= d[static_cast<std::size_t>(a - 1)] * d[static_cast<std::size_t>(b - 1)];
  double log_det = 0.0;
  int32_t failed = 0;
  linear_algebra::invert_by_jacobi(information, log_det, failed);
  for (int64_t a = 1; a <= n; ++a)
    for (int64_t b = 1; b <= n; ++b) information(a, b) *= d[static_cast<std::size_t>(a - 1)] * d[static_cast<std::size_t>(b - 1)];
  if (failed != 0) {
    msg::write(msg::Route::Standard, {" *** ERROR *** MATRIX INVERSION ERROR IN SCORE TEST.", msg::terminated});
    error = 1;
  }
}

}  // namespace parlix::family_scan_prep_option
