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

// Checks that the .bed holds the 3 leading bytes and the blocks that the counts of the study call
// for, in the order its third byte gives, before the arrays of the genotypes are sized: a .bed too
// short for the counts of the .fam and .bim stops here, not by the memory they would take. A file
// shorter than its leading bytes is left to parse_bed.
[[nodiscard]] Fault check_bed_size(const std::string& file, const Study& study);

// One record per SNP line of the .bim (chromosome, id, genetic position, physical position, allele
// 1, allele 2), each given the next row of genotype codes; the header lines before the first SNP's
// line (#CHROM ID ...) are skipped. A genetic position is read as a real and kept rounded to the
// nearest integer (halves away from zero). As plink1.9 and plink2 read a .bim, a first SNP line of
// 5 fields sets the layout without the genetic position (then 0) for every line; otherwise each line
// holds 6 fields or more, and those past the sixth are not read.
[[nodiscard]] Fault load_plink_study_positions(const std::string& file, Study& study, std::ostream& progress);

}  // namespace parlix::genoconv
