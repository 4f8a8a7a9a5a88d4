// The Watterson homozygosity test of one locus: is the allele distribution of a sample of
// unrelated persons more or less even than neutral evolution expects, given the number of copies
// and the number of distinct alleles?
//
// The statistic is the homozygosity F = sum over allele types of (copies / n)^2. Its conditional
// distribution is sampled by a Markov chain on allele configurations m, where m(k) (k = 1..n,
// stored at m[k - 1]) is the number of types carried by exactly k of the n copies: each step
// moves one copy from one type to another, keeping n and the number of types. The chain draws from
// the stream in a fixed order, so the p-values follow from the seeds.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "probability/rng_draws.h"

namespace parlix::analysis_support {

// Steps discarded before the chain is sampled.
inline constexpr int32_t watterson_burnin = 1000;

// The two one-sided p-values: the shares of sampled F values at or below, and at or above, the
// observed F (values within a relative 1e-10 of it count in both).
using WattersonPvalues = std::array<double, 2>;

// The test of locus `locus` on the first member of every pedigree, each counted once per copy of
// its pedigree (a male at an X-linked locus carries one allele), with `samples` sampled steps.
// A pedigree with several members draws a warning once per run. Returns (1, 1) when nobody is
// typed or samples is below 1, and the largest double twice when a sampled person has an
// ambiguous phenotype.
WattersonPvalues watterson_test(rng_draws::WichmannHill& stream, int32_t locus, int32_t samples);

// The chain from configuration m of n copies: 1,000 steps of burn-in, then `samples` sampled
// steps; m ends in the last state.
WattersonPvalues conditional_watterson_test(rng_draws::WichmannHill& stream, std::span<int32_t> m, int32_t n,
                                            int32_t samples);

// One step of the chain; F is the homozygosity of m and is kept up to date. A configuration of n
// distinct types or of one type cannot move and draws nothing. Otherwise: donor draws
// (random_integer(n)) until the donor type has at least two copies, one recipient draw, and a
// uniform draw when donor and recipient are of the same class.
void update_watterson(rng_draws::WichmannHill& stream, double& F, std::span<int32_t> m, int32_t n);

}  // namespace parlix::analysis_support
