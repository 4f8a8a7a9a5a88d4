// The names of a variance-component model's parameters as its reports and messages give them.
#pragma once

#include <cstdint>
#include <string>

#include "engines/scoring_model.h"
#include "host/core/fixed_text.h"
#include "host/core/structures.h"

namespace parlix::scoring_engine {

// A level of a locus or factor: its name combined with the level's name (tools::combine_names).
FixedText<16> level_label(const locus_type& locus, int32_t level);

// Predictor k of the trait: a variable's name; a STRAIN level as the population factor's name
// combined with the strain's name; otherwise the predictor's own label.
FixedText<16> predictor_label(const quantitative_trait_type& trait, int32_t k);

// The number of the model's parameters before a user's own: the built-in mean, covariance and
// dosage parameters. A user's parameter k (ν of the t model stays last) is parameter
// built_in_parameters(model) + k.
int32_t built_in_parameters(const ScoringModel& model);

// The number of parameter j among the parameters a user's hooks added (as the user-parameter table
// numbers them), 0 for a built-in parameter and outside a user model.
int32_t user_parameter_number(const ScoringModel& model, int32_t j);

// Parameter j of the model in words, for a message: "GRAND MEAN OF Y", "EXPECTED ALLELE EFFECT 2
// OF Y", "ADDITIVE VARIANCE OF Y" (one trait), "ADDITIVE LOADING OF Y2 ON FACTOR 1" (several),
// "INBRED-STRAIN LOADING 3", "X-ADDITIVE DOSAGE", "X-QTL DOSAGE", "T PARAMETER", and
// "USER PARAMETER k" for a user's parameter k ("PARAMETER j" for one the built-in model does not
// know outside a user model).
std::string parameter_description(const ScoringModel& model, int32_t j);

}  // namespace parlix::scoring_engine
