// What one run of the NPL allele-sharing option analyses, fixed by its set-up.
#pragma once

#include <cstdint>

#include "host/core/structures.h"

namespace parlix::npl_option {

struct SharingPlan {
  int32_t model = 1;       // 1: affection as a qualitative trait (four statistics); 2: Q-NPL (one)
  int32_t statistics = 0;  // the statistics reported
  int32_t points = 0;      // the analysis points of the map
  int32_t replicates = 0;  // gene-dropping replicates per pedigree; 0: full enumeration of the null
  int32_t samples = 0;     // trials
  bool kong_and_cox = false;
};

// The position of an analysis point in centimorgans: 50 x the sum of its two sex-specific
// positions in Morgans.
inline double point_position(int32_t point) { return 50.0 * (sd.map_distance(1, point) + sd.map_distance(2, point)); }

}  // namespace parlix::npl_option
