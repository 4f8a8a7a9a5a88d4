// How a fit reads a person's values in its data frame (scoring_model.h, DataFrame): which traits the
// person is measured for, the pattern those traits make, and each value with its mean.
//
// A pattern is plain when every trait of it leans only on traits of it and the traits it leans on
// have the predictors it has: its values are then y′_t, each with its trait's own mean. Otherwise
// the person's values are decorrelated among themselves: with B the rows of the frame's scale T of
// the person's traits (y_O − origin_O = B y′), B = R Q′ with R lower triangular (positive
// diagonal) and Q′ orthonormal rows, and the values z = R⁻¹(y_O − origin_O) = Q′ y′, which are
// of size about 1 as y′ is, whose covariance is Q′ Ω′ Q′ᵀ and whose mean is R⁻¹(μ_O − origin_O),
// written over the frame's parameters: a predictor of trait u enters the value of row k with the
// weight Σ R⁻¹(k, t) T(t, u) over the traits t of the pattern whose mean the frame forms with it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "engines/mean_model.h"
#include "engines/scoring_model.h"
#include "host/core/farray.h"
#include "host/core/pedigree_view.h"

namespace parlix::scoring_engine {

// Whether predictor `term` of trait u enters the frame's mean of trait t with it (t's own terms
// always): t has a predictor of the same kind and source, and measures it from an origin where u
// does (a grand mean of its own takes that origin up).
bool shares_term(const ScoringModel& model, int32_t t, int32_t u, const MeanTerm& term);

// The pattern of the traits `traits` (bit t − 1 for trait t) in `model`'s frame.
FramePattern frame_pattern(const ScoringModel& model, uint64_t traits);

// The traits `person` is measured for in a fit: a value below absent (of a variable not suppressed
// where `without_suppressed`), whose own mean can be formed, of a person typed at the SNPs where
// the model counts only those.
uint64_t measured_traits(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
                         int32_t person, bool without_suppressed, FArray<double, 1>& dmu);

// The frame's pattern of `traits`, or one of `scratch`, built there when neither holds it.
const FramePattern& pattern_of(const ScoringModel& model, uint64_t traits, std::deque<FramePattern>& scratch);

// The value z of `value` for `person`.
double frame_value(const ScoringModel& model, int32_t person, const FrameValue& value);

// The mean of `value` for `person` at `par` and its derivatives in dmu; `missing` when it cannot
// be formed.
void frame_mean(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
                const FrameValue& value, int32_t person, double& mu, FArray<double, 1>& dmu, bool& missing);

// The covariance of a value of person a and one of person b, each a combination of the frame's
// traits (`value`, or y′ of `trait` where it is null), at `par`: the sum over their traits' pairs
// of the weights times covariance_routine's covariance, and so its derivatives over the covariance
// positions (model.covariance_first..covariance_last) into `sum`, with `dcov` as its work; false
// when covariance_routine stops.
bool combined_covariance(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par,
                         const std::array<int32_t, 2>& persons, const std::array<int32_t, 2>& traits,
                         const std::array<const FrameValue*, 2>& values, int64_t pair, bool twins, double& cov,
                         FArray<double, 1>& dcov, std::vector<double>& sum);

// Calls read(trait, value, y, mu) with dmu set, for every value of `person` as a fit in a frame
// whose patterns are not all plain reads it: `value` null for y′ of `trait` with its own mean.
template <class Read>
void read_person(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par, int32_t person,
                 bool without_suppressed, FArray<double, 1>& dmu, std::deque<FramePattern>& scratch, Read&& read) {
  const uint64_t traits = measured_traits(model, pedigree, par, person, without_suppressed, dmu);
  if (traits == 0) return;
  const FramePattern& pattern = pattern_of(model, traits, scratch);
  for (const FrameValue& value : pattern.values) {
    double mu = 0.0;
    bool missing = false;
    if (pattern.plain) {
      mean_routine(model, pedigree, par, mu, dmu, person, value.trait, missing);
      if (missing) continue;
      read(value.trait, static_cast<const FrameValue*>(nullptr), trait_value(model, person, value.trait), mu);
    } else {
      frame_mean(model, pedigree, par, value, person, mu, dmu, missing);
      if (missing) continue;
      read(value.trait, &value, frame_value(model, person, value), mu);
    }
  }
}

}  // namespace parlix::scoring_engine
