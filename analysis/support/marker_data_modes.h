// How the classical tests of unrelated persons and case-control samples read the model loci: the
// one data mode of a run (phase-known haplotypes, unordered genotypes or plain phenotypes), the
// hemizygous places, and the phenotype codes of phenotype mode.
#pragma once

#include <cstdint>

#include "host/core/farray.h"

namespace parlix::analysis_support {

enum class DataMode { haplotype, genotype, phenotype };

// Phenotype mode codes a locus by the position of the person's text among its distinct values,
// which must stay within this many (blank counted).
inline constexpr int32_t most_phenotype_codes = 128;

// The data mode of the model loci, over every primary member (pedigree_start .. pedigree_finish)
// of every pedigree and every model locus where the person's phenotype text is not blank:
// haplotype mode when every such genotype has a first allele of at least 1 and is homozygous or
// ordered (negative second allele); otherwise genotype mode when every such genotype has two
// alleles of at least 1; otherwise phenotype mode. Each scan stops at its first failure.
DataMode decide_data_mode();

// A male (sex equal to cfg.male) at an X-linked locus.
bool hemizygous(int32_t person, int32_t locus);

// Phenotype mode: for the model loci in order, the position of the first blank value among the
// distinct values of the locus's phenotype column (-1 when none is blank) goes to
// blank_position(1..model_loci). Returns 0, or the first model locus whose column has more than
// most_phenotype_codes distinct values, after writing the limit error (terminal under verbose,
// then the output file); blank_position is then filled only up to the model locus before it.
[[nodiscard]] int32_t phenotype_blank_positions(FArray<int32_t, 1>& blank_position);

// Phenotype mode code of the person at model locus j: 0 when hemizygous there or when the text
// is the blank value (blank_position(j)); otherwise the position of its text among the distinct
// values of the column.
int32_t phenotype_mode_code(int32_t person, int32_t j, const FArray<int32_t, 1>& blank_position);

}  // namespace parlix::analysis_support
