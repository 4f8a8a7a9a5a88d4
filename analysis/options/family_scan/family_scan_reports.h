// The reports of the pedigree GWAS score tests: the Bonferroni threshold, the table of the best
// SNPs with their founders' minor-allele frequency and Hardy-Weinberg p-value, the
// false-discovery-rate table, and the plot file.
#pragma once

#include "options/family_scan/family_scan_score_test.h"

namespace parlix::family_scan_option {

// Writes the summary-file tables of the score tests: the best min(desired_predictors(4), tested)
// SNPs (at least one) in p-value order, and the Simes thresholds of the tested SNPs, each SNP
// compared at its own rank. With a plot file, one plot row per tested SNP in SNP order (the best
// SNPs with their allele columns, every SNP with its QQ values), then the file is ended and
// closed. Genotypes are fetched for founders only and never filled in.
void write_single_snp_reports(const ScoreTests& tests);

}  // namespace parlix::family_scan_option
