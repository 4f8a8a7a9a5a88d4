// The transmission/disequilibrium test (option 11): per codominant model locus, the alleles that
// heterozygous typed parents handed on to their affected typed children, tested against random
// transmission by resampling. docs/transmission-disequilibrium-test.md describes the analysis and
// its report.
#pragma once

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::transmission_test_option {

// Runs genotype elimination locus by locus itself (sd.genotype_set is neither needed nor filled):
// a pedigree whose genotypes are inconsistent at a locus is left out there with a warning, and
// the summary file counts such pedigree and locus pairs at the end. Runs a maternal and a paternal
// round, or one round of both parents when gender_neutral is 1; writes a block per locus to the
// output file and a line per locus and round to the summary file, and sets finished_program.
// Without affection status, or with samples below 1, it writes the error and returns without a
// table. The loci's genotypes and resamples run on the run's threads with results identical for
// any thread count: transmissions are collected serially in locus order and the stream jumped
// over each locus's resample draws, which its thread then makes from that position.
void tdt(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::transmission_test_option
