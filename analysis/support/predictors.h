// Predictor names and values of one quantitative trait: predictors 1..m are the trait's named
// mean predictors (grand mean, sex, variables, factor levels), predictor m + s is SNP s.
//
// The named kinds, by the 10-character predictor name of the trait record: "GRAND" (1.0),
// "SEX" (+1.0 for a female, -1.0 otherwise), blank (the variable `source`, missing at or above
// cfg.absent) and any other text (a level of the factor in phenotype column `source`: 1.0 when the
// person's text equals the level, 0.0 otherwise, missing when the text is blank).
//
// None of these routines prints or reports an error. Only fetch_predictor_values draws random
// numbers and only set_number_of_parameters writes shared state (cfg.parameters).
#pragma once

#include <cstdint>
#include <span>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "probability/rng_draws.h"

namespace parlix::analysis_support {

enum class NamedPredictorKind { grand_mean, sex, variable, factor_level };

inline NamedPredictorKind named_predictor_kind(const FixedText<10>& name) {
  if (name == "GRAND") return NamedPredictorKind::grand_mean;
  if (name == "SEX") return NamedPredictorKind::sex;
  if (name.is_blank()) return NamedPredictorKind::variable;
  return NamedPredictorKind::factor_level;
}

// names(1..n): the names of predictors g = i, g = list(i), or g = map(list(i)) for i = 1..n,
// as the arguments given. "Grand Mean", "Sex", the variable's name, the factor name joined
// with the level by combine_names, or the SNP's name for g above m.
void fetch_predictor_names(int32_t n, int32_t trait, FArray<FixedText<16>, 1>& names);
void fetch_predictor_names(int32_t n, int32_t trait, FArray<FixedText<16>, 1>& names,
                           const FArray<int32_t, 1>& list);
void fetch_predictor_names(int32_t n, int32_t trait, FArray<FixedText<16>, 1>& names,
                           const FArray<int32_t, 1>& list, const FArray<int32_t, 1>& map);

// The values of one predictor paired with the response of the same person, in person order:
// entries 0..count-1 of y_out and x_out (each at least `people` long). SNP values are the
// unphased code minus 1 under the SNP model; with only_observed 0 every person in the
// predictor's scope gets a value (a missing covariate 0.0; a missing genotype drawn from `stream`
// at the first such fetch of its SNP in the run, in person order, and given
// the same value by every later fetch, kept in sd.snp_fill_in_value), otherwise persons with a
// missing value are left out. A SNP yields no
// pair for a person without a SNP slot.
void fetch_predictor_values(rng_draws::WichmannHill& stream, int32_t predictor, int32_t trait, int32_t snp_model,
                            int32_t only_observed, const FArray<double, 1>& y, int32_t& count, std::span<double> y_out,
                            std::span<double> x_out);

// Column i - 1 of x (i = 2..n) receives predictor map(list(i)) fetched with only_observed 0
// under snp_model(predictor); list position 1 is never fetched.
void create_working_set_predictors(rng_draws::WichmannHill& stream, int32_t n, int32_t trait,
                                   const FArray<int32_t, 1>& map, const FArray<int32_t, 1>& list,
                                   const FArray<int32_t, 1>& snp_model, const FArray<double, 1>& y,
                                   FArray<double, 2>& x);

// product[j - 1] = product over k of x(j, index[k]) for rows j = 1..n; 1.0 for an empty index.
void create_products_of_predictors(int32_t n, std::span<const int32_t> index, const FArray<double, 2>& x,
                                   std::span<double> product);

// cfg.parameters = sum of C(n - 1, k) for k = 0..interaction_levels, the terms of the model with
// interactions up to that order among n - 1 predictors beside the grand mean. A sum above
// 2147483647 sets overflow = 1 and leaves cfg.parameters as it was.
void set_number_of_parameters(int32_t n, int32_t& overflow);

}  // namespace parlix::analysis_support
