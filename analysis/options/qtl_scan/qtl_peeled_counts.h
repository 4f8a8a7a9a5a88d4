// The expected allele counts of the QTL scan's tested locus from the pedigree data: genotype
// elimination, then for every person whose genotype is not settled the derivative of the
// pedigree's log-likelihood by a weight on each of the person's alleles, taken as a finite
// difference.
#pragma once

#include <cstdint>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"

namespace parlix::qtl_scan_option {

enum class PeelOutcome { Counted, Skipped, Stopped };

// Fills sd.expected_alleles(1..levels, person) of model locus 1, whose penetrance source is 5,
// for every person with uninformative(p) = 0, or every person when a new pedigree file is written
// (the others keep their 0 counts); par(1..levels) must hold 1.0 and is where the weights are
// moved (the penetrances read it, and the person weighted, from the peeling engine's context of
// each evaluation). The peeling set-up of the previous locus is released first when `later` is set.
// - A settled genotype (one ordered genotype, or one unordered genotype in its two phases) gives
//   its counts directly: one per copy, one for the allele of a hemizygous male.
// - Otherwise, when the pedigree's peeling_engine_count is at most complexity_threshold, the count
//   of each allele a the person may carry is (L1 - L0) / 1e-6, with L0 the pedigree's
//   log-likelihood and L1 that with the weight par(a) = 1.000001 on every copy of a the person
//   carries; alleles the person cannot carry keep 0. Above the threshold every count is absent.
// Skipped: genotype elimination failed (no message), or a pedigree is inconsistent (the skip
// message is written on the output file and the flags are cleared). Stopped: the peeling set-up
// failed (stop_program set).
[[nodiscard]] PeelOutcome peel_expected_counts(bool later, int32_t scan_index, const FixedText<16>& locus_name,
                                               const FArray<int32_t, 1>& uninformative, int32_t levels,
                                               FArray<double, 1>& par);

}  // namespace parlix::qtl_scan_option
