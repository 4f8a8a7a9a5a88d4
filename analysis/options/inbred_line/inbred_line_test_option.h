// The score test of inbred-strain mean effects at the null estimates of a variance-component fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/estimate_polygenic_qtl.h"
#include "model/fit_spec.h"
#include "probability/rng_draws.h"

namespace parlix::inbred_line_test_option {

// What the score test gives: the statistic, or why it has none.
struct StrainScoreTest {
  // 0: the statistic is set; 1: the test failed; 2: some strain effects cannot be separated from
  // the rest of the model at the null estimates (named in `inseparable`).
  int32_t error = 0;
  double statistic = 0.0;
  std::vector<std::string> inseparable;  // those effects in words ("STRAIN:S2 OF Y")
};

// Tests whether the last n_tested × quantitative_traits mean parameters of the model of `spec`
// (the strain effects) are 0, without a refit: model.initial_par holds the null estimates without
// those effects (the kept mean parameters, then the covariance parameters). Sets model.parameters
// up for FitSpec's model (its mean parameters plus covariance_parameters()) with
// genetic_model_routines::initial(); its par := the null values with the tested effects 0; the
// score and the exact expected information of every pedigree (times its copies) come from one
// pass of the scoring engine, reading model.strain.
//
// The data may leave directions of the parameters undetermined at the null estimates: the exact
// information is singular on the directions the constraint rows leave free (optimize::
// estimable_covariance finds them, among unrelated persons the split of additive and
// environmental variance, a covariate collinear with others or constant, SEX where one sex is
// measured). When a strain effect changes along one, the strain effects cannot be told apart from
// the rest of the model and the test has no statistic (error 2, those effects named). Otherwise
// the undetermined directions concern the other parameters alone, whose score is 0 along them:
// each is held by a row of its own beside the constraint rows, so that the test runs over the
// directions the data determine and equals the test of the model without the parameters that
// cannot be separated.
//
// The constraint rows and those rows, then random directions from the stream, orthonormalised,
// border the table of optimize::set_table with the score of the tested effects (the other
// parameters' score taken as 0, as at an interior null estimate); its parameter pivots are swept
// (each positive and above 1e-12 of its unswept value, which the directions the data determine,
// however weakly, stay far above), then its constraint pivots (each negative), and the statistic
// is minus the corner: the efficient score statistic s′(I_ss − I_sn I_nn⁻¹ I_ns)⁻¹s of the tested
// effects s within the constraints. model.parameters stays set up. A failure (the model cannot be
// set up, too few null estimates, dependent directions, a bad pivot) gives error 1 and writes
// "  *** ERROR *** PROBLEM IN CALCULATING THE SCORE TEST." to the terminal under verbose only.
StrainScoreTest strain_score_test(rng_draws::WichmannHill& stream, const fit_spec::FitSpec& spec,
                                  estimate_polygenic_qtl_option::PolygenicModel& model, int32_t n_tested);

}  // namespace parlix::inbred_line_test_option
