// Model 3 of the kinship option on pedigree data: the pairs whose local kinship, averaged over
// the analysis points, departs most from their pedigree kinship.
#pragma once

#include <cstdint>
#include <span>

namespace parlix::relatedness_option {

// For every pedigree with pair_count(p) = m above 0 (its m = n(n + 1)/2 pairs in packed order)
// the mean a-bar of the local kinships of sets 1..points and, against the pedigree kinship a of
// set 0, the statistics a-bar - a, a-bar / sqrt(a) - sqrt(a) and a-bar / a - 1 (all three 0 when
// a is not above 0); then the three rankings in the summary file. Sets 1..points are released as
// they are added, set 0 of every pedigree afterwards. False after an out-of-memory message.
[[nodiscard]] bool write_deviant_local_kinships(std::span<const int64_t> pair_count, int32_t points);

}  // namespace parlix::relatedness_option
