// Global SNP kinships: for every pair of members of a pedigree the estimate from its sums over all
// SNPs, stored in set 1 of the kinship table beside the pedigree kinship of set 0, and the summary
// table of both with the pedigree's average inbreeding.
#pragma once

#include <cstdint>

#include "options/kinship/snp_pair_sums.h"

namespace parlix::dense_relatedness_option {

// Set 1 of pedigree p from its pair sums (sums.pedigree_sums() done):
//   denominator not above 0 (a member not typed, or no informative SNP in common): the pedigree
//   kinship of set 0;
//   numerator above 0: numerator / denominator, a self pair raised to 0.5 when below it (or not a
//   number);
//   otherwise a self pair 0.5, and a pair of two persons keeps the value it has (0 in a fresh table).
void estimate_global_kinships(int32_t p, const SnpPairSums& sums);

// The title of the summary table, once before the first pedigree.
void write_global_kinship_title();

// The pedigree's header, one row per pair (its members in order, each with every member up to
// itself) with the pedigree and SNP kinships ("    --  " when a member is not typed at SNPs), and
// its average inbreeding line: over all members, or over the females when `xlinked` (no line for a
// pedigree without females). The SNP kinships are formed from the sums as the rows are written,
// as estimate_global_kinships forms them in a fresh table, so that the table need not hold them.
void write_global_kinship_table(int32_t p, bool xlinked, const SnpPairSums& sums);

}  // namespace parlix::dense_relatedness_option
