// Descent-graph machinery of the host: the counts of the pedigree under the cursor `pedigree`.
#pragma once

#include <cstdint>

namespace parlix::descent_graph_method {

// Adjusted number of meioses of the pedigree last screened by get_graph_counts.
inline int32_t adjusted_meioses = 0;

// Screens the pedigree under the cursor `pedigree` and leaves its adjusted number of meioses
// in adjusted_meioses.
void get_graph_counts();

}  // namespace parlix::descent_graph_method
