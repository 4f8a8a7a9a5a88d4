/*
 * Turns parameter numbers into words by searching the model's own layout: predictors and
 * expected-allele blocks trait by trait, then the covariance classes, then the dosage, t and user
 * parameters. The first match decides the text, and the plain number is the fallback. A user's
 * parameters are those above the highest built-in number, so their numbering depends on
 * built_in_parameters covering each built-in block.
 */
#include "engines/parameter_labels.h"

#include <algorithm>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/tools.h"

namespace parlix::scoring_engine {
namespace {

std::string_view trait_name(int32_t t) { return sd.variable(sd.quantitative_trait(t).variable).name.trim(); }

}  // namespace

FixedText<16> level_label(const locus_type& locus, int32_t level) {
  FixedText<16> label;
  tools::combine_names(locus.name, locus.allele_name(level), label);
  return label;
}

FixedText<16> predictor_label(const quantitative_trait_type& trait, int32_t k) {
  const FixedText<10>& name = trait.predictor_name(k);
  if (name.is_blank()) return sd.variable(trait.source(k)).name;
  if (name == "STRAIN") return level_label(sd.locus(cfg.population_factor_number), trait.source(k));
  return trait.predictor_label(k);
}

int32_t built_in_parameters(const ScoringModel& model) {
  // These fields hold parameter numbers, not counts, so the highest is taken; a class with offset
  // 3 and count 2 ends at 5.
  int32_t last = std::max({model.mean_parameters, model.xx_additive_parameter, model.xx_qtl_parameter});
  for (const CovarianceClass& c : model.classes) last = std::max(last, c.offset + c.count);
  return last;
}

int32_t user_parameter_number(const ScoringModel& model, int32_t j) {
  const int32_t built_in = built_in_parameters(model);
  // With 7 built-in parameters and 10 in all under a t model, j = 8 and 9 give 1 and 2, and j = 10
  // gives 0.
  if (!model.user_model || j <= built_in || (model.t_model && j == model.parameters)) return 0;
  return j - built_in;
}

std::string parameter_description(const ScoringModel& model, int32_t j) {
  for (int32_t t = 1; t <= static_cast<int32_t>(model.mean_terms.size()); ++t) {
    const quantitative_trait_type& trait = sd.quantitative_trait(t);
    for (int32_t k = 1; k <= trait.predictors; ++k)
      if (trait.parameter(k) == j) return msg::cat(predictor_label(trait, k).trim(), " OF ", trait_name(t));
    const int32_t before = model.expected_allele_offset(t);
    if (model.expected_allele_rows > 0 && j > before && j <= before + model.expected_allele_rows)
      return msg::cat("EXPECTED ALLELE EFFECT ", msg::int_text(j - before), " OF ", trait_name(t));
  }
  for (const CovarianceClass& c : model.classes) {
    if (j <= c.offset || j > c.offset + c.count) continue;
    const std::string_view kind = cfg.covariance_component(c.number).trim();
    if (c.kind == ClassKind::InbredStrain) return msg::cat(kind, " LOADING ", msg::int_text(j - c.offset));
    if (model.traits == 1) return msg::cat(kind, " VARIANCE OF ", trait_name(1));
    for (int32_t r = 1; r <= model.traits; ++r) {
      // row_start(r) is the number just before trait r's first loading, and row r holds at most
      // min(r, factors) loadings: with row_start(2) = 5 and two factors, j = 7 is factor 2 of
      // trait 2.
      const int32_t factor = j - c.row_start(r);
      if (factor >= 1 && factor <= std::min(r, c.factors))
        return msg::cat(kind, " LOADING OF ", trait_name(r), " ON FACTOR ", msg::int_text(factor));
    }
  }
  if (j == model.xx_additive_parameter) return "X-ADDITIVE DOSAGE";
  if (j == model.xx_qtl_parameter) return "X-QTL DOSAGE";
  if (model.t_model && j == model.parameters) return "T PARAMETER";
  if (const int32_t k = user_parameter_number(model, j); k > 0) return msg::cat("USER PARAMETER ", msg::int_text(k));
  return msg::cat("PARAMETER ", msg::int_text(j));
}

}  // namespace parlix::scoring_engine
