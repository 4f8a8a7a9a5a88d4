// The transformations of quantitative variables that the control file requests (TRANSFORM),
// applied to the persons' values before their descriptive statistics are computed.
#pragma once

#include <cstdint>

namespace parlix::data_readers {

// Applies sd.variable_transform(1..variable_transforms) in order, each to the value of its
// variable in every person (persons 1..people; a value at or above cfg.absent is missing and a
// person counts sd.pedigree_copies of its pedigree times):
//   ABOVE_THRESHOLD  x < indicator_threshold gives 0, any other present value 1
//   BELOW_THRESHOLD  x <= indicator_threshold gives 1, any other present value 0
//   LOG, POWER       ln x, or x raised to the entry's parameter, for x > 0; a present x <= 0 is
//                    kept and reported
//   STANDARDIZE      (x - mean) / standard deviation over everyone (no division when the
//                    deviation is 0)
//   DEGENDER         the same within the females and within the males separately
//   INDICATOR        1 for affected, 0 for unaffected, missing for a blank affection phenotype;
//                    1 for everyone under ALL_AFFECTED; reported and skipped without affection
//   RANK             the copy-weighted rank among the present values, ties in person order; a
//                    person whose pedigree has 0 copies has no rank and becomes missing
// Any other keyword (lower case included) does nothing; missing values stay missing under every
// keyword but INDICATOR. Only the real values change, never the variable texts. Each report goes
// to the output file and sets error to 1; error is never reset.
void transform_variables(int32_t& error);

}  // namespace parlix::data_readers
