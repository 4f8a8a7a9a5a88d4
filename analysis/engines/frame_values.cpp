/*
 * Turns the traits a person is measured for into the linear combinations that a fit reads, with
 * the value, mean and covariance of each. measured_traits gives a bit mask, pattern_of finds or
 * builds the pattern of that mask, and frame_value, frame_mean and combined_covariance apply the
 * weights stored in it. Those weights depend on the model's frame and mean terms, not on a person
 * or the parameters, so one pattern serves all persons with the same mask.
 */
#include "engines/frame_values.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <span>

#include "engines/covariance_model.h"
#include "host/core/structures.h"

namespace parlix::scoring_engine {
namespace {

using Matrix = Eigen::MatrixXd;

// A weight of a value's combination of the frame's traits below this (the rows are of length 1)
// is the rounding of a 0.
constexpr double rounding_weight = 1.0e-14;

bool has_grand(const std::vector<MeanTerm>& terms) {
  return std::any_of(terms.begin(), terms.end(), [](const MeanTerm& term) { return term.kind == PredictorKind::Grand; });
}

bool in(uint64_t traits, int32_t t) { return ((traits >> (t - 1)) & 1u) != 0; }

// T⁻¹ = diag(1/unit)(I − lean), exactly as the frame reads y′.
Matrix inverse_scale(const DataFrame& frame, int32_t traits) {
  Matrix inverse = Matrix::Zero(traits, traits);
  for (int32_t t = 0; t < traits; ++t) {
    const double unit = frame.unit[static_cast<std::size_t>(t)];
    inverse(t, t) = 1.0 / unit;
    for (int32_t u = 0; u < t; ++u)
      inverse(t, u) = -frame.lean[static_cast<std::size_t>(t * traits + u)] / unit;
  }
  return inverse;
}

}  // namespace

bool shares_term(const ScoringModel& model, int32_t t, int32_t u, const MeanTerm& term) {
  if (t == u) return true;
  const std::vector<MeanTerm>& own = model.mean_terms[static_cast<std::size_t>(t - 1)];
  if (has_grand(model.mean_terms[static_cast<std::size_t>(u - 1)]) && !has_grand(own)) return false;
  return std::any_of(own.begin(), own.end(), [&term](const MeanTerm& x) {
    return x.kind == term.kind && x.source == term.source && x.level == term.level;
  });
}

FramePattern frame_pattern(const ScoringModel& model, uint64_t traits) {
  const DataFrame& frame = model.data_frame;
  const int32_t m = model.traits;
  std::vector<int32_t> of;  // the pattern's traits
  for (int32_t t = 1; t <= m; ++t)
    if (in(traits, t)) of.push_back(t);
  const auto n = static_cast<Eigen::Index>(of.size());
  const Matrix scale = frame_scale(frame, m);
  bool closed = true;
  // Closed means that no trait leans on one outside the mask: if trait 2 leans on trait 1, mask 3
  // is closed and mask 2 is not.
  for (const int32_t t : of)
    for (int32_t u = 1; u < t; ++u)
      closed = closed && (frame.lean[static_cast<std::size_t>((t - 1) * m + u - 1)] == 0.0 || in(traits, u));

  FramePattern pattern{.traits = traits, .plain = closed};
  pattern.values.resize(of.size());
  Matrix inverse(n, n);  // R⁻¹
  Matrix along = Matrix::Zero(n, m);
  if (closed) {
    const Matrix full = inverse_scale(frame, m);
    // In a closed pattern the rows of T⁻¹ are 0 in the columns of outside traits, so the same rows
    // and columns of T and of T⁻¹ are still inverses of each other and need no factorisation.
    pattern.scale.resize(n, n);
    for (Eigen::Index k = 0; k < n; ++k) {
      for (Eigen::Index j = 0; j < n; ++j) {
        pattern.scale(k, j) = scale(of[k] - 1, of[j] - 1);
        inverse(k, j) = full(of[k] - 1, of[j] - 1);
      }
      along(k, of[k] - 1) = 1.0;
      const auto t = static_cast<std::size_t>(of[k] - 1);
      FrameValue& value = pattern.values[static_cast<std::size_t>(k)];
      value.unit = frame.unit[t];
      value.log_unit = frame.log_unit[t];
      for (int32_t u = 1; u < of[k]; ++u)
        if (const double lean = frame.lean[t * static_cast<std::size_t>(m) + static_cast<std::size_t>(u - 1)];
            lean != 0.0)
          value.lean.emplace_back(u, lean);
    }
  } else {
    Matrix rows(n, m);
    for (Eigen::Index k = 0; k < n; ++k) rows.row(k) = scale.row(of[k] - 1);
    // B = R Q′ comes from the QR factorisation of Bᵀ. With units 2 and 4 and a lean of 1.5 of
    // trait 2 on trait 1, the second row of T is (3, 4); a person measured for trait 2 alone then
    // gets R = 5, Q′ = (0.6, 0.8) and z = deviation / 5.
    const Eigen::HouseholderQR<Matrix> qr(rows.transpose());
    Matrix upper = qr.matrixQR().topRows(n).triangularView<Eigen::Upper>();
    Matrix q = qr.householderQ() * Matrix::Identity(m, n);
    // Householder QR leaves the signs of the diagonal open. Flipping a row of the triangle with
    // its column of q keeps their product and makes the unit positive, as the logarithm below
    // requires.
    for (Eigen::Index k = 0; k < n; ++k)
      if (upper(k, k) < 0.0) {
        upper.row(k) *= -1.0;
        q.col(k) *= -1.0;
      }
    pattern.scale = upper.transpose();
    inverse = pattern.scale.triangularView<Eigen::Lower>().solve(Matrix::Identity(n, n));
    along = q.transpose();
    for (Eigen::Index k = 0; k < n; ++k) {
      FrameValue& value = pattern.values[static_cast<std::size_t>(k)];
      value.unit = pattern.scale(k, k);
      value.log_unit = std::log(value.unit);
      // Puts row k of R⁻¹ into the form frame_value reads: R⁻¹(k, k) is 1/unit and R⁻¹(k, j) is
      // −lean/unit.
      for (Eigen::Index j = 0; j < k; ++j)
        if (const double lean = -inverse(k, j) * value.unit; lean != 0.0) value.lean.emplace_back(of[j], lean);
    }
  }

  for (Eigen::Index k = 0; k < n; ++k) {
    FrameValue& value = pattern.values[static_cast<std::size_t>(k)];
    value.trait = of[k];
    for (int32_t u = 1; u <= m; ++u)
      if (std::abs(along(k, u - 1)) > rounding_weight) value.along.emplace_back(u, along(k, u - 1));
    // A predictor of trait u enters through the traits t ≥ u of the pattern whose frame mean holds
    // it: through all of them with the value's weight of u itself.
    for (int32_t u = 1; u <= m; ++u)
      for (const MeanTerm& term : model.mean_terms[static_cast<std::size_t>(u - 1)]) {
        int32_t through = 0;
        int32_t sharing = 0;
        double weight = 0.0;
        for (Eigen::Index j = 0; j < n; ++j) {
          // T is lower triangular, so a trait before u has no part in u's predictors and must not
          // count as one that fails to share them.
          if (of[j] < u) continue;
          ++through;
          if (!shares_term(model, of[j], u, term)) continue;
          ++sharing;
          weight += inverse(k, j) * scale(of[j] - 1, u - 1);
        }
        if (sharing == 0) continue;
        // When all of them share the term, the sum equals Q′(k, u) anyway. The stored weight is
        // exactly 1 or 0 in a closed pattern, and the tests against 0 and 1.0 below rely on that.
        if (sharing == through) weight = along(k, u - 1);
        if (weight == 0.0) continue;
        value.mean.emplace_back(term, weight);
        pattern.plain = pattern.plain && u == of[k] && weight == 1.0;
      }
  }
  return pattern;
}

uint64_t measured_traits(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
                         int32_t person, bool without_suppressed, FArray<double, 1>& dmu) {
  const person_type& who = sd.person(person);
  if (model.snp_pedigree_association && who.typed_at_snps != 1) return 0;
  uint64_t traits = 0;
  for (int32_t t = 1; t <= model.traits; ++t) {
    const int32_t v = sd.quantitative_trait(t).variable;
    if ((without_suppressed && sd.variable(v).suppressed != 0) || who.variable_value(v) >= model.absent) continue;
    double mu = 0.0;
    bool missing = false;
    // Called for `missing` alone: mu is dropped, and dmu serves only as work space.
    mean_routine(model, pedigree, par, mu, dmu, person, t, missing);
    if (!missing) traits |= uint64_t{1} << (t - 1);
  }
  return traits;
}

const FramePattern& pattern_of(const ScoringModel& model, uint64_t traits, std::deque<FramePattern>& scratch) {
  const std::vector<FramePattern>& patterns = model.data_frame.patterns;
  const auto at = std::lower_bound(patterns.begin(), patterns.end(), traits,
                                   [](const FramePattern& p, uint64_t x) { return p.traits < x; });
  if (at != patterns.end() && at->traits == traits) return *at;
  for (const FramePattern& pattern : scratch)
    if (pattern.traits == traits) return pattern;
  // A deque keeps references to its elements valid when one is appended, so patterns handed out
  // earlier stay usable. The lookup goes by mask alone, so scratch must not be carried over to a
  // model with another frame or other mean terms.
  return scratch.emplace_back(frame_pattern(model, traits));
}

// Nothing here tests for absent values: the person must be measured for value.trait and each trait
// it leans on, as with a pattern built from the person's own mask. With unit 4, lean 1.5 and
// deviations 5 and 2 the result is (5 − 1.5·2) / 4 = 0.5.
double frame_value(const ScoringModel& model, int32_t person, const FrameValue& value) {
  const person_type& who = sd.person(person);
  const DataFrame& frame = model.data_frame;
  const auto deviation = [&](int32_t t) {
    return who.variable_value(sd.quantitative_trait(t).variable) - frame.origin[static_cast<std::size_t>(t - 1)];
  };
  double e = deviation(value.trait);
  for (const auto& [u, lean] : value.lean) e -= lean * deviation(u);
  return e / value.unit;
}

// Contributions are added into dmu, hence the clearing first. When a predictor is missing, mu and
// dmu are left partly summed and the caller has to drop them.
void frame_mean(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
                const FrameValue& value, int32_t person, double& mu, FArray<double, 1>& dmu, bool& missing) {
  missing = false;
  mu = 0.0;
  std::fill_n(dmu.data(), model.parameters, 0.0);
  if (model.inbred_strain_association && sd.person(person).typed_at_snps != 1) {
    missing = true;
    return;
  }
  for (const auto& [term, weight] : value.mean) {
    double x = 0.0;
    if (!term_value(model, pedigree, term, person, x)) {
      missing = true;
      return;
    }
    dmu(term.parameter) += weight * x;
    mu += par(term.parameter) * weight * x;
  }
  for (const auto& [u, weight] : value.along) {
    const int32_t j0 = model.expected_allele_offset(u);
    for (int32_t a = 1; a <= model.expected_allele_rows; ++a) {
      const double e = model.expected_alleles(a, person);
      if (e >= model.absent) {
        missing = true;
        return;
      }
      dmu(j0 + a) += weight * e;
      mu += par(j0 + a) * weight * e;
    }
  }
}

// A null value becomes a single trait of weight 1, so both kinds go through one double loop.
// Weights (0.6, 0.8) on both sides, variances of 1 and a covariance of 0.5 give 0.36 + 0.64 +
// 2·0.48·0.5 = 1.48. A false return leaves cov and sum incomplete.
bool combined_covariance(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
                         const std::array<int32_t, 2>& persons, const std::array<int32_t, 2>& traits,
                         const std::array<const FrameValue*, 2>& values, int64_t pair, bool twins, double& cov,
                         FArray<double, 1>& dcov, std::vector<double>& sum) {
  const int32_t width = model.covariance_last - model.covariance_first + 1;
  const std::pair<int32_t, double> own_a{traits[0], 1.0};
  const std::pair<int32_t, double> own_b{traits[1], 1.0};
  const std::span<const std::pair<int32_t, double>> along_a =
      values[0] != nullptr ? std::span(values[0]->along) : std::span(&own_a, 1);
  const std::span<const std::pair<int32_t, double>> along_b =
      values[1] != nullptr ? std::span(values[1]->along) : std::span(&own_b, 1);
  sum.assign(static_cast<std::size_t>(std::max(width, 0)), 0.0);
  cov = 0.0;
  for (const auto& [r, g] : along_a)
    for (const auto& [s, h] : along_b) {
      double c = 0.0;
      if (!covariance_routine(model, pedigree, par, c, dcov, persons, pair, {r, s}, twins)) return false;
      cov += g * h * c;
      for (int32_t k = 0; k < width; ++k) sum[static_cast<std::size_t>(k)] += g * h * dcov(model.covariance_first + k);
    }
  return true;
}

}  // namespace parlix::scoring_engine
