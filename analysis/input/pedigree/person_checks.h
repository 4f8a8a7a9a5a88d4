// The person-line step of the pedigree reader's second pass: each cleaned person line is checked,
// rewritten into its canonical texts, listed, and stored with its twin links. Errors write their
// message to the output file only, set `error` = 1 and let the reading go on, so that one run
// reports every fault of the file.
#pragma once

#include <cstdint>

#include "host/core/fixed_text.h"
#include "input/pedigree/pedigree_reader.h"

namespace parlix::data_readers {

// The name of pedigree number `pedigree` when its record gives none: "PED#" and four digits up to
// 9999, "PD#" and five digits up to 99999, "P#" and six digits up to 999999. Above that the name
// is left as it is.
void generate_pedigree_name(int32_t pedigree, PedigreeName& name);

// Person record k of pedigree cfg.pedigree, held in reading.line as the second pass cleaned it:
// a generated pedigree name (first record, with a blank or missing name); the pedigree heading of
// the listing (first record, echo > 1); the identity checks; the locus phenotypes (declared
// phenotype names kept, genotypes rewritten as convert_genotype returns them); the factor
// categories; the quantitative variables (converted, bounds tested, texts rewritten into their
// stored form); the listing line (echo > 1); for option 16 the line of the new pedigree file; then,
// unless option 24 drops the person, the person record (reading.person_index raised), the sex and
// founder counts and the MZ twin chain of the pedigree (reading.twin_sets, primary_twin,
// twin_list).
void check_person_line(PedigreeReading& reading, int32_t k, int32_t& error);

}  // namespace parlix::data_readers
