// How much each marker tells about the population a person comes from: the entropy of the allele
// distribution averaged over the populations minus the mean of the populations' own entropies
// (natural logarithms), and the ranking of the markers by it (models 3 and 4 of the ancestry
// option).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/core/farray.h"

namespace parlix::ancestry_option {

// freq(a, e) for alleles a = 1..alleles and every population e (all columns of freq enter the
// sums); `used` the number of populations counted as present. With m(a) = (sum over e of
// freq(a, e)) / used: 0 when used is 0, else [sum over a of −used·m(a) ln m(a) + sum over a, e of
// freq(a, e) ln freq(a, e)] / used, terms of zero frequency left out.
[[nodiscard]] double information_gain(const FArray<double, 2>& freq, int32_t alleles, int32_t used);

struct MarkerRanking {
  std::vector<double> gain;           // per marker (index m − 1)
  std::vector<int32_t> permutation;   // the markers (1-based), largest gain first
  int32_t marker_offset = 0;          // marker m is binary SNP m + marker_offset (or model locus m)

  // The binary SNP (or the model locus index) of the e-th marker of the ranking, e from 0.
  int32_t marker(std::size_t e) const { return permutation[e] + marker_offset; }
};

// The gains of the markers: with binary SNP data every SNP read, its population frequencies counted
// from the typed persons (copies weighted by the pedigree copy count, one copy for a male at an
// X-linked SNP), after the warning on populations with fewer than 10 members; otherwise every
// model locus with its known frequencies, the populations without a typed member left out (their
// columns count as 0 and they are not used).
[[nodiscard]] MarkerRanking rank_markers();

// The table of the `listed` most informative markers on the summary file.
void write_gain_table(const MarkerRanking& ranking, int32_t listed);

}  // namespace parlix::ancestry_option
