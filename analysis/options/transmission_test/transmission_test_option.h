// The transmission/disequilibrium test (option 11): per codominant model locus, the alleles that
// heterozygous typed parents handed on to their affected typed children, tested against random
// transmission by resampling. docs/transmission-disequilibrium-test.md describes the analysis and
// its report.
#pragma once

namespace parlix::transmission_test_option {

// Needs genotype_set filled for every person at the model loci (genotype elimination). Runs a
// maternal and a paternal round, or one round of both parents when gender_neutral is 1; writes a
// block per locus to the output file and a line per locus and round to the summary file, and sets
// finished_program. Without affection status, or with samples below 1, it writes the error and
// returns without a table.
void tdt();

}  // namespace parlix::transmission_test_option
