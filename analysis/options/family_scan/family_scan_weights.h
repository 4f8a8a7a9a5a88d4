// The frequency-dependent weights of the SNPs of a SNP-set test on binary SNP data.
#pragma once

#include "host/core/farray.h"

namespace parlix::family_scan_option {

// For every SNP with a positive weight that is not fixed, on a chromosome of type "A", "Z" or
// "X": weight := 1/sqrt(4q(1 - q)) from the minor-allele frequency q of the founders' genotypes
// (the X-linked or autosomal Hardy-Weinberg count), 1.0 when q <= 1e-10. Other SNPs keep their
// weight. `score` (1..people) is the work vector of the genotype scores.
void weight_snps_by_founder_frequency(FArray<double, 1>& score);

}  // namespace parlix::family_scan_option
