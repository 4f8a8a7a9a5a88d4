// The SNP records of the .bim file and of the GLF info file: a chromosome in the first field, then
// the id, positions and alleles at the places the layout gives.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "input_lines.h"
#include "study_record.h"

namespace parlix::genoconv {

// Where a record line holds its fields (counted from 0; the chromosome is field 0).
struct RecordLayout {
  std::size_t width;  // fields per line
  std::size_t id;
  std::size_t phypos;
  std::size_t a1;
  std::size_t a2;
  std::optional<std::size_t> genpos;  // the genetic position, read as a real (else 0)
  bool genotype_rows;                 // rows of genotype codes, else of log-scale values
  bool more_fields = false;           // fields past `width` are allowed and not read
  bool header_lines = false;          // leading lines starting with # are skipped
};

// A chromosome field as plink1.9 and plink2 read one: an integer, or X, Y, XY, MT or M (in any case)
// for 23, 24, 25, 26 and 26, after an optional prefix chr (in any case: chr1, chrX, chrM); a code of
// one character may be written with a leading 0 (0X, 0M, as plink --output-chr 0M writes them);
// nothing for any other text.
std::optional<int> chromosome_number(std::string_view field);

// One record per line of `file`, each given the next row of the study: the chromosome
// (chromosome_number), the id, the genetic position rounded to the nearest integer (halves away
// from zero), the integer physical position and the two alleles. "Records loaded" goes to
// `progress` when every line was read.
[[nodiscard]] Fault load_marker_records(const std::string& file, const RecordLayout& layout, Study& study,
                                        std::ostream& progress);

}  // namespace parlix::genoconv
