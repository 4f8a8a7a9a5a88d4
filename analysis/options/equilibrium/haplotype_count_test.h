// The W_1 test of linkage equilibrium among the loci of a window of phase-known haplotypes: is the
// number of distinct haplotypes in the sample smaller than the allele frequencies lead one to
// expect when the loci are independent?
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace parlix::hwe_ld_option {

// Windows whose loci allow more haplotypes than this get the Poisson approximation.
inline constexpr int64_t maximum_haplotypes = 10000;
// Beyond this many possible haplotypes the test is not computed.
inline constexpr int64_t most_haplotypes_summed = 10000000;

// The probability of at most `distinct` distinct haplotypes among `haplotypes` drawn independently,
// each with the product of the allele frequencies (population 1) of the window loci (locus indices,
// the first varying fastest over the possible haplotypes): the balls-in-boxes distribution for up
// to maximum_haplotypes possible haplotypes, else the Poisson distribution function at `distinct`
// with mean the expected number of distinct haplotypes. 1 when the loci allow one haplotype only;
// nothing when they allow more than most_haplotypes_summed.
std::optional<double> w1_p_value(std::span<const int32_t> window_loci, int32_t haplotypes, int32_t distinct);

}  // namespace parlix::hwe_ld_option
