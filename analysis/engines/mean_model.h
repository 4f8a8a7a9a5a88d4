// The mean model: the expected value of one trait for one person, linear in the mean parameters,
// μ = Σ par(j)·x(j), with x(j) = dμ/dpar(j) the value of the predictor that uses parameter j.
#pragma once

#include <cstdint>

#include "engines/scoring_model.h"
#include "host/core/farray.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"

namespace parlix::scoring_engine {

// The value x of the predictor `term` for `person` of `pedigree`, as mean_routine reads it; false
// when the person has none. Inline: every evaluation of a likelihood reads it per person and term.
inline bool term_value(const ScoringModel& model, const PedigreeView& pedigree, const MeanTerm& term, int32_t person,
                       double& x) {
  const person_type& who = sd.person(person);
  switch (term.kind) {
    case PredictorKind::Variable: {
      const double value = who.variable_value(term.source);
      if (value >= model.absent) return false;
      x = (value - term.origin) / term.unit;
      return true;
    }
    case PredictorKind::Female:
      x = who.sex == model.female ? 1.0 : 0.0;
      return true;
    case PredictorKind::Male:
      x = who.sex == model.male ? 1.0 : 0.0;
      return true;
    case PredictorKind::Grand:
      x = 1.0;
      return true;
    case PredictorKind::Strain:
      x = model.strain->strain(pedigree.pedigree).proportion(term.source, person);
      return true;
    case PredictorKind::Level: {
      const FixedText<10>& level = who.phenotype(term.source);
      if (level.is_blank()) return false;
      x = level == term.level ? 1.0 : 0.0;
      return true;
    }
  }
  return false;
}

// mu and dmu(1..parameters) of `trait` for `person` of `pedigree` at the values `par`; `missing` true
// when the mean cannot be formed (mu and dmu then hold the partial sums and mean nothing).
// - Under the user model the hook user_mean comes first; when it sets its done flag its values are
//   returned as they are.
// - With inbred_strain_association a person not typed at the SNPs is missing.
// - Predictors by name (trailing blanks ignored): blank, the variable `source` in the term's
//   frame, (x − origin)/unit (a value at or above absent makes the person missing); "FEMALE" and
//   "MALE", 1 for a person of that sex (0 for a person of neither); "GRAND", 1; "STRAIN", the person's proportion of strain level
//   `source` from the model's strain records; any other text, a level of the factor in phenotype column
//   `source`: 1 when the person's text equals it, 0 for another level, missing for a blank text.
// - The L expected allele counts of the person in model.expected_alleles (any at or above absent:
//   missing) with coefficients par(expected_allele_offset(trait) + 1..L).
// Allocates nothing; dmu needs at least `parameters` elements.
void mean_routine(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& par, double& mu,
                  FArray<double, 1>& dmu, int32_t person, int32_t trait, bool& missing);

}  // namespace parlix::scoring_engine
