// Kinship and delta-7 coefficients of every pair of persons of one pedigree, computed from the
// parent links alone, under autosomal or X-linked inheritance.
//
// The pair of local numbers a, b (local number = person index - (first - 1)) is stored at
// position r(r-1)/2 + c of the vectors, r = max(a, b), c = min(a, b) (tools'
// locate_vector_index with shift first - 1); positions start at 1.
#pragma once

#include <cstdint>

#include "host/core/farray.h"

namespace parlix::data_readers {

// Fills `kinship` with the kinship coefficient of every pair of the pedigree block first..last
// (callers pass pedigree_start(p) and pedigree_twin_finish(p); note that `last` comes first).
// Every entry of `kinship` is set to 0 first, so a vector longer than n(n+1)/2 keeps 0 beyond.
// Founders get 0.5 (1.0 for a male under X-linked rules); persons are completed once both
// parents are, in as many passes over the block as the order of the persons needs; the members of
// an MZ twin set (same non-blank twin designator, founders included) are copies of the first one
// completed. With `delta7`, positions 1..n(n+1)/2 of it receive the delta-7 coefficients.
//
// When a pass completes nobody (a parent outside the block, a cycle), the message " *** ERROR
// *** KINSHIP COEFFICIENTS CANNOT BE COMPLETED IN PEDIGREE <name>." is written with the
// termination line, sd.run_status.stop_program is set to 1 and the vectors are left as they are: callers
// test stop_program.
void kin_and_delta7(int32_t xlinked, int32_t last, int32_t first, FArray<double, 1>& kinship);
void kin_and_delta7(int32_t xlinked, int32_t last, int32_t first, FArray<double, 1>& kinship,
                    FArray<double, 1>& delta7);

}  // namespace parlix::data_readers
