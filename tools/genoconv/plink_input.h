// PLINK binary input of genoconv: the genotype codes of the .bed file and the SNP records of the
// .bim file (the .fam file is only counted).
#pragma once

#include <ostream>
#include <string>

#include "input_lines.h"
#include "study_record.h"

namespace parlix::genoconv {

// Fills study.genotypes_snpmajor (already sized snps x persons) from the .bed file. Its third byte
// gives the order (non-zero SNP-major, zero person-major) and is reported on `progress`; the first
// two bytes are not checked. The file must hold exactly the 3 leading bytes and the blocks the
// counts call for, and the bits past the last entry of every block must be 0 (else the .bed holds
// more persons than the .fam, or more SNPs than the .bim, lists).
[[nodiscard]] Fault parse_bed(const std::string& file, Study& study, std::ostream& progress);

// One record per .bim line (chromosome, id, genetic position, physical position, allele 1,
// allele 2), each given the next row of genotype codes. A genetic position is read as a real and
// kept rounded to the nearest integer (halves away from zero).
[[nodiscard]] Fault load_plink_study_positions(const std::string& file, Study& study, std::ostream& progress);

}  // namespace parlix::genoconv
