// The values a fit can hold. The information of a variance-component fit grows as the inverse
// fourth power of a trait's spread, and that of a predictor's effect as the square of the
// predictor's; the sums of squares of a least-squares fit as the square of the trait's. A trait
// whose values differ from their mean by less than 1e-70 (1e-140 for a least-squares fit), or a
// variable predictor of its mean whose values differ by less than 1e-140, leaves numbers beyond the
// range of doubles, and the fit would answer in those units what it does not answer in others. The
// pedigree file refuses values of 1e20 or more, so no such bound is needed above.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace parlix::fit_units {

// The message lines (an error head, then blank-led lines, without the run's end) that refuse every
// trait of the run, and every variable predictor of a trait's mean, whose values (those of the
// persons measured for the trait, and for the predictor) differ from their mean by more than 0 and
// less than the bounds of a variance-component fit; none when every one holds. A trait or
// predictor that does not vary at all is left to the checks of the likelihood's maximum and of
// estimability.
std::vector<std::string> variance_component_refusals();

// The lines that refuse the quantitative trait `trait` of the run for a least-squares fit, or none.
std::vector<std::string> least_squares_refusals(int32_t trait);

}  // namespace parlix::fit_units
