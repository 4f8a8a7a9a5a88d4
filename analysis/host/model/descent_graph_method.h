// Descent-graph machinery of the host: the counts of one pedigree.
#pragma once

#include <cstdint>

#include "host/model/pedigree_view.h"

namespace parlix::descent_graph_method {

// Adjusted number of meioses of the pedigree last screened by get_graph_counts.
inline int32_t adjusted_meioses = 0;

// Screens the pedigree and leaves its adjusted number of meioses in adjusted_meioses.
// Not built yet: writes " *** ERROR *** GET_GRAPH_COUNTS IS NOT AVAILABLE IN THIS BUILD." with
// the termination line and sets cfg.stop_program.
void get_graph_counts(const PedigreeView& pedigree);

}  // namespace parlix::descent_graph_method
