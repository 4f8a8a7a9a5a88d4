/*
 * Builds the scoring model from the configuration and a fit's terms, and reads trait values in
 * that model's data frame. The full and the mean-only models share one builder, which copies the
 * settings, lists each trait's predictors, lays the covariance classes out in `par` and derives
 * the derivative ranges from that layout. Predictors and trait values come from the shared `sd`,
 * so its traits must be filled in before a model is built. The builder leaves the data frame
 * empty, and values are read as written until one is set.
 */
#include "engines/scoring_model.h"

#include <algorithm>

#include "engines/user_hooks.h"
#include "host/core/option_rules.h"
#include "host/core/structures.h"

namespace parlix::scoring_engine {

ClassKind class_kind(const FixedText<20>& kind) {
  if (kind == "ENVIRONMENTAL") return ClassKind::Environmental;
  if (kind == "HOUSEHOLD") return ClassKind::Household;
  if (kind == "INBRED-STRAIN") return ClassKind::InbredStrain;
  if (kind == "X-ADDITIVE") return ClassKind::XAdditive;
  if (kind == "X-QTL") return ClassKind::XQtl;
  return ClassKind::Coefficient;
}

int32_t class_parameter_count(const FixedText<20>& kind, int32_t factors, int32_t traits) {
  if (factors < 1) return 0;
  // The first `factors` traits fill a triangle of loadings and each later trait adds `factors`
  // more: three traits with two factors give 3 + (3 − 2)·2 = 5.
  const int32_t triangle = factors * (factors + 1) / 2;
  return class_kind(kind) == ClassKind::InbredStrain ? triangle : triangle + (traits - factors) * factors;
}

namespace {

// Fits the hook to the NewLoglikelihood signature. `done` is dropped because both values are taken
// back whether or not the hook set it.
void user_new_loglikelihood(double& loglikelihood, FArray<double, 1>& score) {
  int32_t done = 0;
  user_hooks::user_new_loglikelihood(loglikelihood, score, done);
}

PredictorKind predictor_kind(const FixedText<10>& name) {
  if (name.is_blank()) return PredictorKind::Variable;
  if (name == "FEMALE") return PredictorKind::Female;
  if (name == "MALE") return PredictorKind::Male;
  if (name == "GRAND") return PredictorKind::Grand;
  if (name == "STRAIN") return PredictorKind::Strain;
  return PredictorKind::Level;
}

// The model of `c` with `terms` and `parameters` parameters, under the user model or not.
ScoringModel make_model(const Constants& c, const ModelTerms& terms, StrainRecords* strain, int32_t parameters,
                        bool user_model) {
  ScoringModel m;
  m.strain = strain;
  m.parameters = parameters;
  m.mean_parameters = terms.mean_parameters;
  m.traits = c.quantitative_traits;
  m.strain_levels = c.populations - 1;
  m.group_factor_number = c.group_factor_number;
  m.xx_additive_parameter = terms.xx_additive_parameter;
  m.xx_qtl_parameter = terms.xx_qtl_parameter;
  m.user_model = user_model;
  if (m.user_model) m.new_loglikelihood = user_new_loglikelihood;
  m.inbred_strain_association = c.inbred_strain_association != 0;
  m.expected_alleles = terms.expected_alleles;
  m.expected_allele_rows = terms.expected_alleles.rows;
  m.snp_pedigree_association = terms.snp_pedigree_association;
  m.t_model = c.multivariate_normal != 1;
  m.echo = c.echo;
  m.absent = c.absent;
  m.female = c.female;
  m.male = c.male;

  for (int32_t t = 1; t <= std::min<int64_t>(m.traits, sd.quantitative_trait.size()); ++t) {
    const quantitative_trait_type& trait = sd.quantitative_trait(t);
    // Inside this loop `terms` is the trait's own predictor list and hides the ModelTerms
    // argument, which is visible again after it.
    std::vector<MeanTerm>& terms = m.mean_terms.emplace_back();
    for (int32_t k = 1; k <= trait.predictors; ++k)
      terms.push_back({.kind = predictor_kind(trait.predictor_name(k)), .parameter = trait.parameter(k),
                       .source = trait.source(k), .level = trait.predictor_name(k)});
  }

  // With 4 mean parameters and class counts 3, 0 and 2, the offsets are 4 and 7 and the last
  // position is 9. A skipped class leaves no gap, and the others keep their configured number k,
  // which can differ from their place in m.classes.
  int32_t offset = terms.mean_parameters;
  for (int32_t k = 1; k <= c.covariance_classes; ++k) {
    const int32_t count = class_parameter_count(c.covariance_component(k), c.covariance_factors(k), m.traits);
    if (count == 0) continue;
    m.classes.push_back(
        {.number = k, .kind = class_kind(c.covariance_component(k)), .factors = c.covariance_factors(k),
         .offset = offset, .count = count});
    offset += count;
  }

  if (m.user_model) {
    m.mean_first = m.covariance_first = 1;
    m.mean_last = m.covariance_last = m.parameters;
    return m;
  }
  m.mean_first = 1;
  m.mean_last = m.mean_parameters;
  m.covariance_first = m.mean_parameters + 1;
  m.covariance_last = offset;
  // A dosage parameter is not counted in its class's block, so the range is stretched to reach it;
  // otherwise its derivative could fall outside the range.
  for (const CovarianceClass& k : m.classes) {
    const int32_t dosage = k.kind == ClassKind::XAdditive ? m.xx_additive_parameter
                           : k.kind == ClassKind::XQtl    ? m.xx_qtl_parameter
                                                          : 0;
    if (dosage < 1) continue;
    m.covariance_first = std::min(m.covariance_first, dosage);
    m.covariance_last = std::max(m.covariance_last, dosage);
  }
  return m;
}

}  // namespace

ModelTerms configured_terms(const Constants& c) {
  return {.parameters = c.parameters,
          .mean_parameters = c.mean_parameters,
          .expected_alleles = c.use_expected_alleles != 0 && sd.expected_alleles.allocated()
                                  ? ExpectedAlleles::of(sd.expected_alleles)
                                  : ExpectedAlleles{},
          .xx_additive_parameter = c.xx_additive_parameter,
          .xx_qtl_parameter = c.xx_qtl_parameter};
}

ScoringModel make_scoring_model(const Constants& c, const ModelTerms& terms, StrainRecords* strain) {
  // An option without rules gets the built-in model.
  const OptionRules* rules = option_rules::find(c.option);
  return make_model(c, terms, strain, terms.parameters, rules != nullptr && rules->user_model);
}

ScoringModel make_scoring_model(const Constants& c, StrainRecords* strain) {
  return make_scoring_model(c, configured_terms(c), strain);
}

ScoringModel make_mean_model(const Constants& c, const ModelTerms& terms, StrainRecords* strain) {
  return make_model(c, terms, strain, terms.mean_parameters, false);
}

ScoringModel make_mean_model(const Constants& c, StrainRecords* strain) {
  return make_mean_model(c, configured_terms(c), strain);
}

double trait_value(const ScoringModel& model, int32_t person, int32_t t) {
  const person_type& who = sd.person(person);
  const double y = who.variable_value(sd.quantitative_trait(t).variable);
  // An absent value goes back as read and may exceed model.absent, so test the result with >=, not
  // for equality.
  if (y >= model.absent || model.data_frame.empty()) return y;
  const DataFrame& frame = model.data_frame;
  const auto row = static_cast<std::size_t>(t - 1) * static_cast<std::size_t>(model.traits);
  double e = y - frame.origin[static_cast<std::size_t>(t - 1)];
  for (int32_t u = 1; u < t; ++u) {
    const double lean = frame.lean[row + static_cast<std::size_t>(u - 1)];
    // Zero leans are skipped before the other trait is read, so an absent earlier trait makes this
    // one absent only when this one leans on it.
    if (lean == 0.0) continue;
    const double x = who.variable_value(sd.quantitative_trait(u).variable);
    if (x >= model.absent) return model.absent;
    e -= lean * (x - frame.origin[static_cast<std::size_t>(u - 1)]);
  }
  // For trait 2 with values 3 and 10, origins 1 and 4, lean 0.5 and unit 2, this gives (6 −
  // 0.5·2)/2 = 2.5.
  return e / frame.unit[static_cast<std::size_t>(t - 1)];
}

Eigen::MatrixXd frame_scale(const DataFrame& frame, int32_t traits) {
  // Forward substitution for (I − lean)⁻¹: each row needs only the finished rows above it. With
  // lean(2,1) = 0.5, lean(3,2) = 2 and lean(3,1) = 0, the entry for traits 3 and 1 is 2·0.5 = 1.
  Eigen::MatrixXd m = Eigen::MatrixXd::Identity(traits, traits);
  for (int32_t t = 0; t < traits; ++t)
    for (int32_t u = 0; u < t; ++u) {
      double x = 0.0;
      for (int32_t w = u; w < t; ++w) x += frame.lean[static_cast<std::size_t>(t * traits + w)] * m(w, u);
      m(t, u) = x;
    }
  for (int32_t u = 0; u < traits; ++u) m.col(u) *= frame.unit[static_cast<std::size_t>(u)];
  return m;
}

}  // namespace parlix::scoring_engine
