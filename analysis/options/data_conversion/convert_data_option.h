// Conversion of the input files into new files (option 25): the study read as every run reads it,
// written back as a new definition file and a new pedigree file as option 16 writes them (the
// pedigree reader writes the pedigree file while it reads), with MAKE_CSV a new map file, and
// with MAKE_BSD a new binary SNP data set (SNP definition, SNP data and SNP phase files) from the
// binary SNP data read, or from the text genotypes of the loci that are SNPs. Every new file reads
// back with the same persons, loci and genotypes. docs/new-output-files.md describes the files.
#pragma once

#include "input/snp_replay.h"
#include "probability/rng_draws.h"

namespace parlix::data_conversion {

// Writes the new files still open (the definition, map and SNP files; the pedigree file is
// written and closed already), closes them and sets finished_program. The SNP data set holds the
// SNPs that the success-rate filter kept, and one slot per person that the new pedigree file marks
// typed at the SNPs (a person whose slot a filter removed has missing genotypes). Errors (no SNP
// to write, a write that fails) write their message and stop the run.
void convert_data_files(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps);

}  // namespace parlix::data_conversion
