// The reports of the pedigree GWAS score tests: the Bonferroni threshold, the table of the best
// SNPs with their founders' minor-allele frequency and Hardy-Weinberg p-value, the
// false-discovery-rate table, and the plot file.
#pragma once

#include "options/family_scan/family_scan_lrt.h"
#include "options/family_scan/family_scan_score_test.h"

namespace parlix::family_scan_option {

// Writes the summary-file tables of the tests: the best SNPs in p-value order (the refitted ones
// when there are refits, else min(listed, tested) SNPs, at least one), and the
// Simes thresholds of the tested SNPs, each SNP compared at its own rank. With refits and one
// trait a best SNP's row shows its effect estimate and standard error; with several traits its
// row leaves both columns blank and one line per trait follows with that trait's estimate and
// error. With a plot file, one plot row per tested SNP in SNP order (the best SNPs with their
// allele columns and, with one trait, their estimates; every SNP with its QQ values), then the
// file is ended and closed. Genotypes are fetched for founders only and never filled in.
void write_single_snp_reports(const ScoreTests& tests, const BestSnpFits& fits, int32_t listed);

}  // namespace parlix::family_scan_option
