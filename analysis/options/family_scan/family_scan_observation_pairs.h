// The walk over the observations of one pedigree in the order of the score-test set-up (positions
// in block order, traits within a position, missing pairs left out), and over the pairs of each
// observation with itself and every later observation: the upper triangle of their covariances.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

#include "host/core/farray.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::family_scan_prep_option {

// on_observation(j, person, trait) before the pairs of observation j (1-based); then
// on_pair(j, c, persons, pair, traits, twin) for each later-or-equal observation c, with the
// packed pair index of the two persons in the pedigree and the twin flag of the covariance model
// (the same non-blank twin designator). False as soon as on_pair returns false.
template <typename Observation, typename Pair>
[[nodiscard]] bool walk_observation_pairs(const PedigreeView& view, int32_t traits, const FArray<bool, 2>& missing,
                                          Observation on_observation, Pair on_pair) {
  const int32_t shift = view.first_person - 1;
  int32_t j = 0;
  for (int32_t k = view.first_person; k <= view.last_twin; ++k) {
    const int32_t i = std::abs(sd.perm_proband(k));
    const FixedText<8>& designator = sd.person(i).twin_designator;
    for (int32_t l = 1; l <= traits; ++l) {
      if (missing(l, k)) continue;
      ++j;
      on_observation(j, i, l);
      int32_t c = j - 1;
      for (int32_t m = k; m <= view.last_twin; ++m) {
        const int32_t q = std::abs(sd.perm_proband(m));
        const bool twin = !designator.is_blank() && designator == sd.person(q).twin_designator;
        const int64_t pair = tools::locate_vector_index(i, q, shift);
        for (int32_t t = m == k ? l : 1; t <= traits; ++t) {
          if (missing(t, m)) continue;
          if (!on_pair(j, ++c, std::array<int32_t, 2>{i, q}, pair, std::array<int32_t, 2>{l, t}, twin)) return false;
        }
      }
    }
  }
  return true;
}

}  // namespace parlix::family_scan_prep_option
