// Predictor names and values of one quantitative trait: predictors 1..m are the trait's named
// mean predictors (grand mean, sex, variables, factor levels), predictor m + s is SNP s.
#pragma once

#include <cstdint>
#include <span>

#include "host/core/farray.h"

namespace parlix::analysis_support {

// The values of one predictor paired with the response of the same person, in person order:
// entries 0..count-1 of y_out and x_out (each at least `people` long). SNP values are the
// unphased code minus 1 under the SNP model; with only_observed 0 every person in the
// predictor's scope gets a value (a missing genotype drawn from the shared uniform stream, a
// missing covariate 0.0), otherwise persons with a missing value are left out. A SNP yields no
// pair for a person without a SNP slot.
void fetch_predictor_values(int32_t predictor, int32_t trait, int32_t snp_model, int32_t only_observed,
                            const FArray<double, 1>& y, int32_t& count, std::span<double> y_out,
                            std::span<double> x_out);

}  // namespace parlix::analysis_support
