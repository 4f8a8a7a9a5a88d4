// The parameter vector of a variance-component fit with its companions: the values `par`, their
// names, their bounds, the linear constraint rows and the grid. The model set-up
// (genetic_model_routines::initial) fills the vector of the fit's owner; the optimiser moves it and
// the scoring engine evaluates at its values.
//
// Layout of `par`: mean parameters 1..mean_parameters (the expected-allele coefficients last,
// trait by trait), then the covariance parameters class after class (scoring_model.h), the dosage
// parameters at xx_additive_parameter and xx_qtl_parameter, and under the t model ν last.
#pragma once

#include "host/core/farray.h"
#include "host/core/fixed_text.h"

namespace parlix::scoring_engine {

struct ParameterVector {
  FArray<double, 1> par;
  FArray<FixedText<8>, 1> par_name;
  FArray<double, 1> par_min;
  FArray<double, 1> par_max;
  FArray<double, 2> constraint;        // (constraints, parameters): row i · par = constraint_value(i)
  FArray<double, 1> constraint_value;  // (constraints)
  FArray<double, 2> grid;              // (points, parameters)
};

}  // namespace parlix::scoring_engine
