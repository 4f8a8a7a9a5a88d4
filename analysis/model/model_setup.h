// The set-up of a variance-component model before a fit: the layout of the parameter vector
// `par`, the bounds and names of the parameters, the linear constraints of the mean model and the
// starting values. The optimiser's variance-component search, the polygenic fit and the
// inbred-strain score test work on the parameter vector that initial() fills for them.
//
// Layout of `par` (parameters = mean_parameters + covariance_parameters(), + 1 under the t model):
// the mean parameters (the expected-allele coefficients last, trait by trait), the covariance
// parameters class after class, the dosage parameters of the X-ADDITIVE and X-QTL classes
// (xx_additive_parameter, xx_qtl_parameter), and under the multivariate t model ν last.
//
// Bounds: the variance of a class with one trait, the leading loading of each factor of a class
// with several traits (trait m's loading on factor m) and the diagonal loadings of an
// INBRED-STRAIN class are at least 0; a dosage parameter lies in [0, 1]; ν is at least
// smallest_t_parameter; every other parameter is free.
//
// Constraint rows (right-hand sides 0), trait by trait: FEMALE + MALE = 0 when the trait has both;
// the levels of each factor sum to 0; with expected alleles the trait's L allele effects sum to 0
// when L > 1. A trait without a GRAND predictor takes its intercept from its first group of
// indicators (the sex pair or the levels of a factor, whichever comes first), which is then left
// unconstrained: constraining it would force the trait's mean level to 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engines/parameter_vector.h"
#include "engines/scoring_model.h"
#include "engines/strain_records.h"
#include "host/core/constants.h"
#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "model/fit_spec.h"

namespace parlix::genetic_model_routines {

// The lower bound of ν: a t distribution with ν ≤ 2 has no finite variance.
inline constexpr double smallest_t_parameter = 2.0 + 1.0e-6;
// The starting value of ν.
inline constexpr double starting_t_parameter = 10.0;

// The parameters of the current model with their bounds and constraints.
struct ModelLayout {
  int32_t parameters = 0;
  int32_t mean_parameters = 0;
  int32_t xx_additive_parameter = 0;  // 0 when the model has no X-ADDITIVE dosage parameter
  int32_t xx_qtl_parameter = 0;       // 0 when the model has no X-QTL dosage parameter
  FArray<double, 1> par_min;
  FArray<double, 1> par_max;
  FArray<double, 2> constraint;  // (rows, parameters)
  std::string fault;             // why the model is inconsistent; empty when it is not
};

// The layout of the model of the configuration with the fit's terms (traits, covariance classes,
// the FitSpec's expected allele counts, the X-QTL dosage under
// spec.include_x_qtl_component, the t model). The FitSpec's mean_parameters must equal the predictors
// of the traits plus the expected-allele coefficients, and its constraints the rows above; with one
// expected allele level (L = 1) the allele-effect rows are counted when the FitSpec's constraints
// include them (one per trait, fixing the effect at 0), and left out otherwise.
ModelLayout model_layout(const Constants& c, const fit_spec::FitSpec& spec);

// The name of parameter i: "PAR" and the index written "(I6.2)" in place of its first three
// characters ("PAR 07  ", "PAR123  ").
FixedText<8> parameter_name(int32_t i);

// Sets up the model of the configuration for the fit of `spec` and returns its terms (parameters,
// mean_parameters, expected alleles, xx_additive_parameter, xx_qtl_parameter and
// snp_pedigree_association as `spec` sets it); par, par_name,
// par_min, par_max, constraint, constraint_value and grid (points, parameters) of `parameters`,
// each (re)allocated to the layout; the starting values in par:
// - a given start (FitStart::given): initial_par holds the estimates of a model with the same
//   covariance classes and the first M0 of these mean parameters (M0 = its size minus the
//   covariance parameters and ν); they are copied, the mean parameters after M0 start at 0 and
//   the covariance block is shifted to its place;
// - otherwise the least-squares start: the mean parameters from optimize::least_squares_fit of the
//   mean model reading `strain` (0 with a warning when it gives no finite estimate), then each
//   trait's residual variance v split equally over the C classes: one trait, each class variance
//   v/C; several traits, each loading of a class with b factors √(v/(C·b)); an INBRED-STRAIN class
//   its diagonal loadings √(v/C); dosage parameters 0.5, ν = starting_t_parameter.
// Then the strain square of `strain` (when given) follows the starting values. An inconsistent
// model writes its message with the termination line and sets stop_program.
scoring_engine::ModelTerms initial(const fit_spec::FitSpec& spec, scoring_engine::ParameterVector& parameters,
                                   const FArray<double, 1>& initial_par, scoring_engine::StrainRecords* strain);

// Adds `count` free parameters of a user's model to a parameter vector that initial() has set up:
// they take the positions after the built-in mean, covariance and dosage parameters (ν, under the t
// model, moves to the end), start at 0, have no bounds and no constraint touches them; every
// parameter is named anew and the grid gains their columns. terms.parameters grows by `count`.
void add_parameters(scoring_engine::ModelTerms& terms, scoring_engine::ParameterVector& parameters, int32_t count);

// The covariance parameters of the model: per class k with b = covariance_factors(k),
// b(b + 1)/2 for "INBRED-STRAIN" and b(b + 1)/2 + (quantitative_traits − b)b otherwise (0 for
// b < 1), plus the X-ADDITIVE dosage parameter when x_linked_additive_component > 0 and the X-QTL
// one when spec.include_x_qtl_component is set and x_linked_qtl_component > 0.
int32_t covariance_parameters(const fit_spec::FitSpec& spec);

// strain.strain_square = L L′ for the INBRED-STRAIN class's loadings L in `par` (nothing when
// `model` has no such class).
void update_strain_square(const scoring_engine::ScoringModel& model, const FArray<double, 1>& par,
                          scoring_engine::StrainRecords& strain);

}  // namespace parlix::genetic_model_routines
