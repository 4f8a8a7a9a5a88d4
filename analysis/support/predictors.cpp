/*
 * Turns predictor numbers into names and design columns, and counts the terms of an interaction
 * model. Numbers up to the trait's own predictor count mean its named predictors and higher ones
 * mean SNPs; working-set positions are first taken through list and map to reach that numbering.
 * Values come from fetch_predictor_values, while names are looked up here in the shared study
 * data. set_number_of_parameters is the one routine that changes the shared configuration.
 */
#include "support/predictors.h"

#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "probability/prob_dists.h"

namespace parlix::analysis_support {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

FixedText<16> predictor_name(int32_t g, const quantitative_trait_type& trait) {
  const int32_t m = trait.predictors;
  if (g > m) return sd.snp_locus(g - m).name;
  switch (named_predictor_kind(trait.predictor_name(g))) {
    case NamedPredictorKind::grand_mean:
      return FixedText<16>("Grand Mean");
    case NamedPredictorKind::sex:
      return FixedText<16>("Sex");
    case NamedPredictorKind::variable:
      return sd.variable(trait.source(g)).name;
    case NamedPredictorKind::factor_level:
      break;
  }
  FixedText<16> combined;
  // For a factor, source also serves as the locus number that supplies the factor's name.
  tools::combine_names(sd.locus(trait.source(g)).name, trait.predictor_name(g), combined);
  return combined;
}

}  // namespace

void fetch_predictor_names(int32_t n, int32_t trait, FArray<FixedText<16>, 1>& names) {
  const quantitative_trait_type& t = sd.quantitative_trait(trait);
  for (int32_t i = 1; i <= n; ++i) names(i) = predictor_name(i, t);
}

void fetch_predictor_names(int32_t n, int32_t trait, FArray<FixedText<16>, 1>& names,
                           const FArray<int32_t, 1>& list) {
  const quantitative_trait_type& t = sd.quantitative_trait(trait);
  for (int32_t i = 1; i <= n; ++i) names(i) = predictor_name(list(i), t);
}

void fetch_predictor_names(int32_t n, int32_t trait, FArray<FixedText<16>, 1>& names,
                           const FArray<int32_t, 1>& list, const FArray<int32_t, 1>& map) {
  const quantitative_trait_type& t = sd.quantitative_trait(trait);
  // list holds positions in map, not predictor numbers: list(i) = 4 with map(4) = 9 names
  // predictor 9.
  for (int32_t i = 1; i <= n; ++i) names(i) = predictor_name(map(list(i)), t);
}

void create_working_set_predictors(rng_draws::WichmannHill& stream, int32_t n, int32_t trait,
                                   const FArray<int32_t, 1>& map, const FArray<int32_t, 1>& list,
                                   const FArray<int32_t, 1>& snp_model, const FArray<double, 1>& y,
                                   FArray<double, 2>& x) {
  // The response copies of each fetch are not wanted; an allocation failure ends the run.
  std::vector<double> w(static_cast<std::size_t>(y.size()));
  const auto rows = static_cast<std::size_t>(x.size(1));
  // Position i fills column i - 1, so n = 4 writes columns 1 to 3.
  for (int32_t i = 2; i <= n; ++i) {
    const int32_t g = map(list(i));
    int32_t count = 0;
    fetch_predictor_values(stream, g, trait, snp_model(g), 0, y, count, w, {x.ptr(1, i - 1), rows});
  }
}

void create_products_of_predictors(int32_t n, std::span<const int32_t> index, const FArray<double, 2>& x,
                                   std::span<double> product) {
  for (int32_t j = 1; j <= n; ++j) {
    // A column listed twice in index enters twice, giving its square.
    double p = 1.0;
    for (const int32_t column : index) p *= x(j, column);
    product[static_cast<std::size_t>(j - 1)] = p;
  }
}

void set_number_of_parameters(int32_t n, int32_t& overflow) {
  const int32_t levels = cfg.interaction_levels;
  FArray<double, 1> binomial(Bounds(0, levels));
  // With n = 4 and 2 levels the terms are 1, 3 and 3, so parameters becomes 7.
  prob_dists::pascal(levels, n - 1, binomial);
  double sum = 0.0;
  for (int32_t k = 0; k <= levels; ++k) sum += binomial(k);
  // Summed and compared as a double, because converting a value beyond the range of int32_t is
  // undefined.
  if (sum > 2147483647.0) {
    overflow = 1;
    return;
  }
  overflow = 0;
  cfg.parameters = static_cast<int32_t>(sum);
}

}  // namespace parlix::analysis_support
