// The polygenic fit of a model from two starts with its reports, as the pedigree GWAS fits its null
// model: one fit that begins with the identity as its information, one that begins with the
// expected information, the better kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/estimate_polygenic_qtl.h"
#include "model/fit_spec.h"
#include "model/optimize.h"

namespace parlix::analysis_support {

// Two fits of the model as `spec` tells it, each from the least-squares start and as the run's
// first fit: first scored from the identity, then from the expected information. With a `heading`
// the second fit's estimate summary goes to the summary file after the lines " " and `heading`
// (a quiet FitSpec reports the estimates there all the same); without one both fits report as the
// FitSpec says. The fit with the strictly larger log-likelihood is kept (the first on a tie) and
// returned; it is in model.fit and stored as estimate_polygenic_qtl stores a fit (its estimates in
// model.parameters.par, its per-pedigree log-likelihoods in the pedigree summary), and its
// estimates are in model.initial_par, the start a later fit given FitStart::given takes. Only the
// fit kept warns when it did not converge (optimize::warn_not_converged, after both fits'
// reports): a first fit short of its maximum that the second one improves on leaves no warning.
// A failure of either fit returns that fit's status (the fit, or here for data on which the
// likelihood has no maximum " *** ERROR *** THE LIKELIHOOD OF THE MODEL HAS NO MAXIMUM: ...", has
// written its message; the caller adds its own).
[[nodiscard]] optimize::FitResult fit_from_two_starts(const fit_spec::FitSpec& spec,
                                                      estimate_polygenic_qtl_option::PolygenicModel& model,
                                                      std::optional<std::string_view> heading);

// Writes to the output file `title` followed by the log-likelihood "(F24.8)" without its leading
// blanks, and " (WITHOUT THE TERM -(N/2) LN(2 PI) OF ITS N = <n> TRAIT VALUES)", n the values the
// fit counts, those of a pedigree present in several copies once per copy.
void write_fit_loglikelihood(std::string_view title, double loglikelihood, const optimize::FitResult& fit);

}  // namespace parlix::analysis_support
