// The scoring engine's state: one instance for the run (`se`), shared with the fit reports, the
// least-squares start, the pedigree GWAS set-up and the inbred-strain score test, which read or
// allocate its arrays directly. It holds the parameter vector `par` with its companion arrays, the
// per-pedigree results of a fit and the inbred-strain records. The block being evaluated lives in
// the caller's FisherWorkspace and each evaluation's results come back as a PedigreeFit
// (fisher_likelihood.h).
//
// Layout of `par`: mean parameters 1..mean_parameters (the expected-allele coefficients last,
// trait by trait), then the covariance parameters class after class (scoring_model.h), the dosage
// parameters at xx_additive_parameter and xx_qtl_parameter, and under the t model ν last.
#pragma once

#include <cstdint>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"

namespace parlix::scoring_engine {

// The inbred-strain records of one pedigree, filled by the host of the inbred-strain analysis.
// Persons are indexed by their person numbers, strain levels from 1.
struct strain_pedigree_type {
  FArray<double, 2> proportion;  // (strain level, person): the value of a "STRAIN" mean predictor
  FArray<double, 4> sharing;     // (level, level, person, person): strain sharing of two persons
};

// The true covariance of one class for trait simulation: (trait, trait), or for an
// "INBRED-STRAIN" class indexed by (trait − 1)·populations + strain level; both triangles set.
struct covariance_block_type {
  FArray<double, 2> matrix;
};

struct ScoringEngineState {
  // ---- The parameter vector and its companions (model set-up and optimiser) ----
  FArray<double, 1> par;
  FArray<FixedText<8>, 1> par_name;
  FArray<double, 1> par_min;
  FArray<double, 1> par_max;
  FArray<double, 1> saved_par;        // estimates returned by a fit
  FArray<double, 1> initial_par;      // starting values of a later fit
  FArray<double, 2> asy_cov;          // asymptotic covariance left by the optimiser
  FArray<double, 2> saved_asy_cov;
  FArray<double, 1> saved_std_err;
  FArray<double, 2> constraint;        // (constraints, parameters): row i · par = constraint_value(i)
  FArray<double, 1> constraint_value;  // (constraints)
  FArray<double, 2> grid;              // (points, parameters)

  // ---- Per-pedigree results of a fit ----
  FArray<int32_t, 1> degrees_of_freedom;  // (pedigrees): values outside the proband block
  FArray<double, 1> quadratic_form;       // (pedigrees): stored by the caller from quad

  // ---- Inbred strains and trait simulation ----
  FArray<strain_pedigree_type, 1> strain;  // (pedigrees)
  // Covariance coefficient of the "INBRED-STRAIN" class between trait-strain pairs
  // (trait − 1)(populations − 1) + level: L L′ of the class's loadings for the current par.
  FArray<double, 2> strain_square;
  FArray<covariance_block_type, 1> simulation_covariance;  // (covariance_classes)
};

inline ScoringEngineState se;

// Returns every array to its unallocated state and every scalar to its initial value.
void reset_scoring_engine();

}  // namespace parlix::scoring_engine
