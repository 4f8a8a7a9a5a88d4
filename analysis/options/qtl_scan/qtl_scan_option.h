// The QTL association scan (option 20): one model locus at a time, the persons' expected numbers
// of copies of each allele of the locus explain the quantitative traits under the polygenic model.
// Under model 1 each locus is fitted with the counts as mean predictors and compared with the null
// fit by a likelihood-ratio test; under model 2 the counts go to the permutation association test.
// docs/qtl-association-scan.md describes the option.
#pragma once

#include "probability/rng_draws.h"

namespace parlix::qtl_scan_option {

// Scans the model loci: the counts come from the allele-count file when one is named, else from
// the pedigree data by peeling; a locus whose genotypes cannot be resolved or whose pedigree is
// inconsistent is skipped. Writes the likelihood-ratio messages to the output file and the table, the
// list of the ten most significant loci (more than 30 loci) and the low-count warnings to the
// summary file; under model 1 with a new pedigree file the counts become new variables of the
// new pedigree and definition files, and cfg.variables counts them from then on. The scan sets
// cfg.model_loci to 1 and cfg.model_locus(1) to the locus in hand (the inbred-strain variant, which
// scans the SNPs read, sets cfg.total_snps to their number). At its normal end it puts back the
// model loci and the loci's penetrance sources (the inbred-strain variant leaves cfg.model_loci at
// 1 and cfg.total_snps as set), clears sd.run_status.inconsistent_locus and inconsistent_pedigree,
// and sets sd.run_status.finished_program. After an error (its message written,
// sd.run_status.stop_program set) it returns at once and puts nothing back.
void test_qtl_association(rng_draws::WichmannHill& stream);

}  // namespace parlix::qtl_scan_option
