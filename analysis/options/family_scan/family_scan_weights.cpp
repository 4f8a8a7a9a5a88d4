/*
 * Gives rarer SNPs a larger weight: for each eligible scanned SNP the founders' genotype scores
 * are fetched into `score`, overwriting the SNP before, and a Hardy-Weinberg test turns them into
 * the minor-allele frequency that sets the weight.
 */
#include "options/family_scan/family_scan_weights.h"

#include <cmath>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "options/family_scan/family_scan_entry_checks.h"
#include "options/family_scan/marker_dosage_option.h"
#include "support/hardy_weinberg.h"

namespace parlix::family_scan_option {

void weight_snps_by_founder_frequency(FArray<double, 1>& score) {
  marker_dosage_option::GenotypeCounts counts{};
  for (const int32_t j : scanned_snps()) {
    snp_locus_type& snp = sd.snp_locus(j);
    const char type = snp.chromosome_type(1);
    if (snp.weight <= 0.0 || snp.weight_fixed == 1 || (type != 'A' && type != 'Z' && type != 'X')) continue;
    marker_dosage_option::fetch_founder_snp_genotypes(j, score, counts);
    double q = 0.0;
    int32_t minor = 0;
    double pvalue = 0.0;
    if (type == 'X')
      analysis_support::xlinked_hardy_weinberg_test(score, q, minor, pvalue);
    else
      analysis_support::hardy_weinberg_test(score, q, minor, pvalue);
    // q = 0.1 gives 1 / sqrt(0.36), about 1.67, and q = 0.5 gives 1.0; the threshold keeps q = 0
    // from dividing by zero.
    snp.weight = q > 1e-10 ? 1.0 / std::sqrt(4.0 * q * (1.0 - q)) : 1.0;
  }
}

}  // namespace parlix::family_scan_option
