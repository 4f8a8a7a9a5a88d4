// The completion of the pedigree data: the ancestry check and parents-first reordering that end
// each pedigree of the second pass, and the stage after the last pedigree that turns the checked
// records into the complete data model (name keys, families and founders, counts, populations,
// the echo and statistics blocks, allele completion, factor categories, groups, genotypes, the
// founder genotype check, the proband order, the arrays the writers fill later, and the closing
// of the reader's files).
//
// Input errors set `error` to 1 and the stage goes on, so that every fault is reported; the
// stage returns after the name-key checks when any error has been recorded.
#pragma once

#include <cstdint>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "input/pedigree/pedigree_reader.h"

namespace parlix::data_readers {

// End of pedigree p of the second pass, after its twin checks. While no error is
// recorded: finds a parents-first order (loop); a cycle of descent is reported (naming the
// pedigree as read, `pedigree_name` of 10 characters) and sets error = 1; otherwise a change of
// order sets cfg.order_changed and the pedigree is reordered (permute_people). The pedigree has
// `sets` MZ twin sets with primaries primary_twin(1..sets) and `secondary_cotwins` other members.
void order_pedigree(int32_t p, const PedigreeName& pedigree_name, int32_t sets, const FArray<int32_t, 1>& primary_twin,
                    int32_t secondary_cotwins, int32_t& error);

// The stage after the last pedigree of the second pass, to the closing of units 13, 91 and (for
// option 16) 63. Returns early, leaving the files open, after the name keys when an error is
// recorded, and when an allocation fails.
void complete_pedigree_data(PedigreeReading& reading, int32_t delete_flag, int32_t& error);

// ---- The parts of complete_pedigree_data, in the order it runs them ----

// Allocates sd.keychain (which must not exist yet) and sorts the pedigree names and, per
// pedigree, the person names; equal neighbours in sorted order are reported (error = 1).
// Returns false when an allocation failed (its message written, error = 1).
bool build_name_keys(int32_t& error);

// cfg.total_affecteds and cfg.probands, each person counted as often as its pedigree's copies.
void count_affecteds_and_probands();

// Each person's typed_at_snps flag and cfg.total_typed_at_snps (a plain count).
void set_typed_at_snps();

// cfg.populations and each person's population from the population factor. A factor declared
// without categories receives them from its column here (as derive_factor_categories would), so
// that `populations` counts the categories the persons are matched against. The prior pseudo-count
// of each population, sd.population_prior_count, is its share among the persons of known
// population (all 0 when nobody's population is known): one allele copy spread like the sample.
void set_populations();

// Factors declared without categories receive the distinct non-blank texts of their column
// (from the phenotype summaries), in ascending order, cut to 8 characters.
void derive_factor_categories();

// cfg.groups and each person's group from the group factor.
void set_groups();

// With likelihood_algorithm 1 to 3, a founder with children may not carry an ordered
// heterozygote at a model locus: each offender is reported once (error = 1).
void check_founder_genotypes(int32_t& error);

// sd.perm_proband: probands first within each pedigree (negated) when fisher_option is set and
// probands are defined, else the identity.
void set_perm_proband();

// sd.new_order(0..people), all 0, and cfg.simulation_missing(1..people), all false, when
// defined_missing_pattern is set. False after an allocation failure (stop_program = 1).
bool allocate_writer_arrays();

// Closes the pedigree file (deleting it when delete_flag is set and standard_data_checking is not
// 1), the continuation scratch file and, for option 16, the new pedigree file.
void close_pedigree_files(int32_t delete_flag);

}  // namespace parlix::data_readers
