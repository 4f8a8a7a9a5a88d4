// The score test of the STRAIN effects of the traits' means (option 20, model 3): the null model
// without them is fitted, and the inbred-strain score test asks at its estimates whether the
// strains differ.
#pragma once

#include "probability/rng_draws.h"

namespace parlix::inbred_line_test_option {

// Every trait's mean must name STRAIN (the same number s of strain effects each). The predictors
// of every trait are put in the order: its other predictors, then its strain effects; the other
// predictors of all traits take the first mean parameters and the strain effects the last T·s,
// trait by trait. The null model (the traits without their strain effects, constraints as
// predictor_constraints() gives them) is fitted from two starts (support/two_start_fit.h), its
// report under " EFFECT ESTIMATES UNDER THE NULL MODEL WITHOUT STRAIN EFFECTS" in the summary file
// and its log-likelihood in the output file; then strain_score_test of the T·s effects. The
// output file receives the statistic, its degrees of freedom (T·s less the constraints the strain
// effects add) and its chi-square p-value:
//    THE SCORE TEST STATISTIC OF THE STRAIN EFFECTS IS  0.1234E+02.
//    THIS CHI-SQUARE STATISTIC HAS   4 DEGREES OF FREEDOM.
//    THIS HAS APPROXIMATE P-VALUE  0.015002.
// The test runs over the directions the data determine at the null estimates: a parameter of
// the null model that the data cannot separate (additive from environmental variance among
// unrelated persons, a collinear or constant covariate) leaves it as without that parameter.
// Sets finished_program. A trait without STRAIN, a population factor of one strain, a trait that
// names STRAIN twice, a tested strain without a member measured for the trait (each named),
// strain effects the data cannot separate from the rest of the model (named), a failed fit or a
// failed test end the run with a message.
void test_strain_effects(rng_draws::WichmannHill& stream);

}  // namespace parlix::inbred_line_test_option
