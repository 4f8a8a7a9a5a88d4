// What the pedigree reader reports once every pedigree is read and checked: the totals of the
// data set and the tallies of the phenotype columns. Everything goes to the output file only.
// read_pedigree_data calls print_totals, summarise_phenotypes and describe_variables
// (variable_statistics.h) in that order once the founder lists are built; each tests its own
// condition (echo, phenotypes, variables), so all three are called unconditionally.
#pragma once

#include <cstdint>

namespace parlix::data_readers {

// The totals of the data set, each a sum over the pedigrees of pedigree_copies times the
// pedigree's own count: pedigrees (1 each), nuclear families, people (females + males), females,
// males, MZ twins and founders (female plus male founders).
struct data_set_totals {
  int64_t pedigrees = 0;
  int64_t families = 0;
  int64_t people = 0;
  int64_t females = 0;
  int64_t males = 0;
  int64_t twins = 0;
  int64_t founders = 0;
};

data_set_totals count_totals();

// With echo > 1: the totals line under its heading, then the affected and proband counts
// (cfg.total_affecteds, cfg.probands) when affection or probands are defined. Nothing otherwise.
void print_totals();

// Summarises every phenotype column 1..phenotypes (distinct texts, copy-weighted tallies, codes
// and modal value; see summarise_phenotype_column) and, with echo > 1, prints one tally line per
// distinct text under a heading per column, the blank text shown as "MISSING".
void summarise_phenotypes();

}  // namespace parlix::data_readers
