// The score test of inbred-strain mean effects at the null estimates of a variance-component fit.
#pragma once

#include <cstdint>

#include "model/estimate_polygenic_qtl.h"
#include "model/fit_spec.h"
#include "probability/rng_draws.h"

namespace parlix::inbred_line_test_option {

// Tests whether the last n_tested × quantitative_traits mean parameters of the model of `spec`
// (the strain effects) are 0, without a refit: model.initial_par holds the null estimates without
// those effects (the kept mean parameters, then the covariance parameters). Sets model.parameters
// up for FitSpec's model (its mean parameters plus covariance_parameters()) with
// genetic_model_routines::initial(); its par := the null values with the tested effects 0; the
// score and the exact expected information of every pedigree (times its copies) come from one
// pass of the scoring engine, reading model.strain. The constraint rows, then random directions
// from the stream, orthonormalised, border the table of optimize::set_table with the score of the
// tested effects (the other parameters' score taken as 0, as at an interior null estimate); its
// parameter pivots are swept (each positive and at least 1e-8 of its unswept value), then its
// constraint pivots (each negative), and the statistic is minus the corner: the efficient score
// statistic s′(I_ss − I_sn I_nn⁻¹ I_ns)⁻¹s of the tested effects s within the constraints. On
// success error = 0 and the statistic is set; model.parameters stays set up. A failure
// (the model cannot be set up, too few null estimates, dependent directions, a bad pivot) gives
// error = 1, leaves the statistic as it was and writes "  *** ERROR *** PROBLEM IN CALCULATING THE
// SCORE TEST." to the terminal under verbose only.
void strain_score_test(rng_draws::WichmannHill& stream, const fit_spec::FitSpec& spec,
                       estimate_polygenic_qtl_option::PolygenicModel& model, int32_t n_tested, double& statistic,
                       int32_t& error);

}  // namespace parlix::inbred_line_test_option
