// The locus definition file: the genetic loci with their alleles, allele frequencies and
// declared phenotypes, then the factors ([FACTORS]) and the quantitative variables
// ([VARIABLES]). docs/definition-files.md describes the layout.
#pragma once

#include <cstdint>

namespace parlix::input_data {

// Reads cfg.locus_file into sd.locus (loci 1..loci, then the factors) and sd.variable, and sets
// loci, phenotypes, populations and, when the file has variables, variables. Every fault is
// reported with the file and the line; error = 1 (with the termination line and stop_program)
// when there was one. With echo > 1 the output file lists what was read.
void read_locus_definition_file(int32_t& error);

}  // namespace parlix::input_data
