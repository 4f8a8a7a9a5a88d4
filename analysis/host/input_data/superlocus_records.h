// The superloci that SUPERLOCUS lines of the control file name, as records of sd.superlocus.
#pragma once

#include <cstdint>

namespace parlix::input_data {

// One record per SUPERLOCUS line, in order: its name (short name the first 8 characters), and its
// component loci by name, looked up among the loci of the definition file. Sets cfg.superloci.
// Every unknown locus name is reported, and so is a superlocus of more than 5 loci (its phenotype
// text has room for five) or one that mixes X-linked with autosomal loci; then error = 1 and
// cfg.superloci stays 0.
void build_superlocus_records(int32_t& error);

}  // namespace parlix::input_data
