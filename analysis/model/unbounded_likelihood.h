// Data on which the likelihood of a variance-component model has no maximum. The covariance of a
// combination of trait values can tend to 0 along the model's parameters (every class's variance
// of a trait is at least 0, and a class's covariance of several traits may lose rank); when the
// data leave that combination no residual, the log-likelihood grows without bound as it does, and
// a search only runs towards the edge of the parameters. Three such causes are found in the data
// themselves, before a fit:
// - a trait whose values its predictors fit exactly (a trait that does not vary at all, say);
// - traits that are linearly dependent in every person measured for all of them, beyond their
//   predictors (a trait copied from another, or copied but for noise too small for the
//   covariances, formed in double precision, to resolve);
// - a trait that, beyond its predictors, varies only as some of the classes of the model let it:
//   its residuals lie where the coefficients of those classes make the persons one (a trait
//   constant within every household of the class HOUSEHOLD, of one value in every MZ twin set
//   under ADDITIVE, which makes the twins one genome), so that the variances of its other classes,
//   ENVIRONMENTAL among them, tend to 0.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engines/parameter_vector.h"
#include "engines/scoring_model.h"

namespace parlix::unbounded_likelihood {

// The message lines (each beginning with a blank) that say why the likelihood of `model` has no
// maximum on the values of the pedigrees not "SKIPPED", naming the traits and classes, or none
// when the data show none of the causes above. A value counts as the scoring engine counts it
// (measured, with a mean that can be formed, of a person typed at the SNPs where the model asks
// for it); the mean is that of the model's mean parameters within the constraint rows of
// `parameters`, its predictors read at parameters.par. A residual counts as none at or below 1e-9
// of the spread of the trait's values about their mean (their size where the trait's predictors
// fit no constant), so that the causes found are the same in any origin and units of a trait;
// traits count as dependent when the correlation matrix of their residuals has an eigenvalue at
// or below 1e-9 (two traits whose residuals correlate within 1e-9 of ±1), whatever their number of
// persons, or, for a fit that decorrelates them, at or below the square of `copy_share` (the
// share of a trait's spread within which the fit's frame takes a trait as a copy's rounding,
// fit_units::Frame::copy_share; 0 for a fit that does not decorrelate).
// Classes whose coefficients are read from the pedigree's coefficient vectors or its households
// are considered; under a user's model whose covariance hook gives a covariance where every
// covariance parameter is 0 nothing is reported.
std::vector<std::string> causes(const scoring_engine::ScoringModel& model,
                                const scoring_engine::ParameterVector& parameters, double copy_share);

// Writes to the output file (an error or warning: as msg::Route::Standard) why the likelihood of
// `what` ("THE MODEL", "THE FIT AT LOCUS L05") has no maximum, and what follows:
//    <head>THE LIKELIHOOD OF <what> HAS NO MAXIMUM:
//    IT GROWS WITHOUT BOUND AS A VARIANCE TENDS TO 0, SO <consequence>
// and the lines of `causes`.
void write(std::string_view head, std::string_view what, std::string_view consequence,
           const std::vector<std::string>& causes);

}  // namespace parlix::unbounded_likelihood
