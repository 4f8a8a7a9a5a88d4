// The polygenic fit of a model from two starts with its reports, as the pedigree GWAS fits its null
// model: one fit that begins with the identity as its information, one that begins with the
// expected information, the better kept.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/estimate_polygenic_qtl.h"
#include "model/optimize.h"

namespace parlix::analysis_support {

// Two fits of the model of the configuration from the default start (use_initial_parameters = 0,
// problem restarting at 0): first with initial_d2f_type "IDENTITY", then, with constraints put back
// to their value on entry, with "EXPECTED_INFORMATION", whose estimate report goes to the summary
// file after the lines " " and `heading` (echo 0 acts as -1 during that fit). The fit with the
// strictly larger log-likelihood is kept (the first on a tie): its estimates in model.initial_par,
// the fit itself in model.fit and its log-likelihood in `loglikelihood`; use_initial_parameters is
// 1 afterwards. False when either fit fails (the fit has written its message, the caller adds its
// own).
[[nodiscard]] bool fit_from_two_starts(estimate_polygenic_qtl_option::PolygenicModel& model, std::string_view heading,
                                       double& loglikelihood);

// Writes to the output file `title` followed by the log-likelihood "(F24.8)" without its leading
// blanks, and " (WITHOUT THE TERM -(N/2) LN(2 PI) OF ITS N = <n> TRAIT VALUES)", n the values the
// fit counts.
void write_fit_loglikelihood(std::string_view title, double loglikelihood, const optimize::FitResult& fit);

}  // namespace parlix::analysis_support
