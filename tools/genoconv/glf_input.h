// GLF input of genoconv: a data file of three genotype likelihoods per person on each SNP line,
// given as v = 10 log10(p), and an info file of SNP records.
#pragma once

#include <ostream>
#include <string>

#include "input_lines.h"
#include "study_record.h"

namespace parlix::genoconv {

// The log-scale value of a GLF number v: p = 10^(v/10) (v/10 in single precision, the power in
// double precision, p rounded to single precision); log_epsilon when p is below 0.001, else the
// natural logarithm of p.
float glf_log_value(float v);

// Fills study.penetrances_snpmajor (already sized snps x persons x 3) from the data file: one line
// per SNP holding exactly 3 x persons numbers, each 0 or below (-inf reads as the floor). A value
// above 0 (+inf included: a PL field given by mistake looks so) or nan is no log-probability and
// is refused, naming the file and the line.
[[nodiscard]] Fault parse_glf(const std::string& file, Study& study);

// One record per info line (chromosome, physical position, id, allele 1, allele 2) with genetic
// position 0, each given the next row of log-scale values.
[[nodiscard]] Fault load_glf_positions(const std::string& file, Study& study, std::ostream& progress);

}  // namespace parlix::genoconv
