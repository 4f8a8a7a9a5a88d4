// What the host completes once the pedigree file is read and the factor categories and the
// number of populations are known.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/fixed_text.h"
#include "host/core/structures.h"

namespace parlix::input_data {

// One entry of a trait's predictor list.
struct TraitPredictor {
  FixedText<10> name;
  FixedText<16> label;
  int32_t source = 0;
};

// Stores the list as the trait's predictors, numbering their mean parameters on from `parameter`.
void store_trait_predictors(quantitative_trait_type& trait, const std::vector<TraitPredictor>& list,
                            int32_t& parameter);

// 1. Frequency matrices of the declared loci widened (new columns copied from column 1) or cut
//    to `populations` when the pedigree reader changed it.
// 2. The predictor lists of the traits: GRAND (or GRAND_MEAN) one grand mean; SEX the two
//    entries FEMALE and MALE; STRAIN one entry per category of the population factor; a
//    variable one entry; a factor one entry per category. `parameter` numbers the predictors
//    over all traits; mean_parameters is their number and constraints the number of their
//    linear constraints (sex pairs and factor levels, predictor_constraints).
// 3. Option 29 on text data: one snp_locus record per locus, grouped by the GROUP= names of
//    the locus lines.
// error = 1 (termination line, stop_program) when a predictor names nothing.
void complete_trait_models(int32_t& error);

// The linear constraints of the first `traits` traits' own predictors, each a list of the mean
// parameters it sums to 0: the groups of one trait whose indicators sum to 1 for every person
// (the sex pair when both are predictors, the levels of each factor, the STRAIN effects when they
// name every strain), in order of first appearance; a trait without a grand mean leaves its first
// group out, which carries its intercept.
std::vector<std::vector<int32_t>> predictor_constraint_rows(int32_t traits);

// The number of those rows over the configuration's traits: the value of `constraints` for the
// model without expected alleles.
int32_t predictor_constraints();

}  // namespace parlix::input_data
