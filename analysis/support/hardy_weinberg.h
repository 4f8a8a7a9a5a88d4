// Hardy-Weinberg equilibrium tests of a SNP from genotype scores, with the minor allele and its
// frequency.
//
// g(i) is the score of person i: -1 the allele-1 homozygote, 0 the heterozygote, +1 the allele-2
// homozygote. Each score is truncated toward zero and only -1, 0 and +1 are counted, so 2.0 (a
// missing or excluded genotype) and anything else is ignored. Results:
//   maf     frequency of the minor allele; 0.0 for a monomorphic SNP or when nothing was counted;
//   minor   1 when allele 1 is the minor allele, 2 when allele 2 is (a frequency of exactly 0.5
//           counts as allele 2), 0 when nothing was counted;
//   pvalue  chi-square goodness-of-fit p-value; 1.0 for a monomorphic SNP (allele-2 frequency
//           below 1e-10 or above 0.9999999999), 0.0 when nothing was counted.
#pragma once

#include <array>
#include <cstdint>

#include "host/core/farray.h"

namespace parlix::analysis_support {

// Autosomal SNP: three genotype classes, 1 degree of freedom.
void hardy_weinberg_test(const FArray<double, 1>& g, double& maf, int32_t& minor, double& pvalue);

// X-linked SNP: person i is counted as a female (three genotype classes) when its sex is
// cfg.female, otherwise as a hemizygous male (two allele classes; a male heterozygote enters the
// male total but no class). The allele-2 frequency pools all copies, one per male; the statistic
// sums the five classes and has 2 degrees of freedom. When only one sex is counted the classes
// of the other are left out with their degree of freedom: 1 for females alone, 0 for males alone
// (p-value 1.0 when the males fit their frequency exactly, 0.0 otherwise).
void xlinked_hardy_weinberg_test(const FArray<double, 1>& g, double& maf, int32_t& minor, double& pvalue);

// The same tests from genotype class counts: index 0, 1, 2 the persons scoring -1, 0, +1. For
// the X-linked test the female and male counts are given apart (a male count at index 1, a male
// heterozygote, enters the male total only).
using GenotypeCounts = std::array<double, 3>;
void hardy_weinberg_test(const GenotypeCounts& n, double& maf, int32_t& minor, double& pvalue);
void xlinked_hardy_weinberg_test(const GenotypeCounts& female, const GenotypeCounts& male, double& maf,
                                 int32_t& minor, double& pvalue);

}  // namespace parlix::analysis_support
