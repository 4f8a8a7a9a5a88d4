// ZEF input of genoconv: one line per SNP holding the chromosome, the physical position, the SNP
// id and a genotype string of one character per person.
#pragma once

#include <string>
#include <string_view>

#include "input_lines.h"
#include "study_record.h"

namespace parlix::genoconv {

// The chromosome of a ZEF line: "X" is 23, any other text its leading integer (0 without one).
int zef_chromosome(std::string_view field);

// Fills study.genotypes_snpmajor (already sized snps x persons): the code of person p is character
// p of the genotype string minus '0'. Every string must hold exactly one character per person.
[[nodiscard]] Fault parse_zef(const std::string& file, Study& study);

// One record per line with genetic position 0 and the alleles "a1" and "a2", each given the next
// row of genotype codes.
[[nodiscard]] Fault load_zef_study_positions(const std::string& file, Study& study);

}  // namespace parlix::genoconv
