// The SIMPLE_PENETRANCE matrix of the affection locus, built from the control-file values once
// the locus and its number of alleles are known.
#pragma once

#include <cstdint>

namespace parlix::input_data {

// Fills cfg.simple_penetrance (alleles x alleles of locus `affected_number`) from
// cfg.simple_penetrance_values: n*n values row by row, or the n(n+1)/2 values of a symmetric
// matrix in the order (1,1), (1,2), (2,2), (1,3), ... Any other count, or a value outside 0..1,
// is reported and gives error = 1 (the caller adds the termination line).
void build_simple_penetrance(int32_t& error);

}  // namespace parlix::input_data
