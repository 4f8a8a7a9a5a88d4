// Writers of the new definition file (unit 61, opened and closed by the caller): the loci of the
// current definition first, then (after any superloci an option writes) the factors and the
// variables. What they write reads back through read_locus_definition_file into the same records.
#pragma once

#include <cstdint>
#include <span>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "host/core/structures.h"

namespace parlix::input_data {

// Writes loci 1..loci with their alleles, allele frequencies and the phenotypes the definition
// declared; csv != 0 selects the comma-separated formats and the 16-character names. The two
// further arguments are reserved (callers pass 0).
void write_old_loci_to_new_def_file(int32_t csv, int32_t reserved1 = 0, int32_t reserved2 = 0);

// Writes [FACTORS] with the factors and then the `added_factors` (declared with their categories
// taken from the data), then [VARIABLES] with variables 1..variables and, when with_new is 1,
// n_new further variables named by new_names(1..n_new), without bounds. The third and fourth
// arguments are reserved (callers pass 0 and an empty record).
void write_factors_vars_superloci(int32_t csv, int32_t with_new, int32_t n_extra_loci = 0,
                                  const FArray<locus_type, 1>& extra_loci = FArray<locus_type, 1>(), int32_t n_new = 0,
                                  const FArray<FixedText<16>, 1>& new_names = FArray<FixedText<16>, 1>(),
                                  std::span<const FixedText<16>> added_factors = {});

// Writes the whole new definition file of a new pedigree file that keeps the columns of the
// pedigree file: the loci, the factors (with the categories found in the data) and the variables,
// those of a variable file included, in the comma-separated formats.
void write_new_definition_file();

// Writes the whole new definition file of a new pedigree file that marks the persons typed at the
// SNPs: the loci, the factors and the variables in the comma-separated formats, and, when some
// person is not typed at the SNPs (binary SNP data) and no SNPS_TYPED_FACTOR holds the marks, the
// factor SNPS_TYPED of the column the pedigree writers then add. Returns whether that factor was
// declared.
bool write_definition_with_typed_marks();

}  // namespace parlix::input_data
