// Person-specific penetrance matrices (sd.pen_matrix): one matrix per locus that has them, with a
// value for every ordered genotype (first allele, second allele) of the locus and every person.
//
// Two builders fill the set, once per run: set_simple_penetrances, from the simple penetrances of
// the affection locus, and read_penetrance_data, from the penetrance file (see
// docs/penetrance-file.md). A locus with a matrix has pen_matrix_index = its record number and
// penetrance_source = 1.
#pragma once

#include <cstdint>

#include "host/core/structures.h"

namespace parlix::data_readers {

// Allocates the arrays of `matrix` for locus `locus` (n x n x people, n = its alleles) and fills
// them with default_penetrance, default_penetrance_is_zero and false. False when an array cannot
// be allocated (the arrays allocated so far stay; no message is written).
bool allocate_pen_matrix(pen_matrix_type& matrix, int32_t locus);

// Allocates sd.pen_matrix with m empty records. False when the set exists already or cannot be
// allocated (no message is written).
bool allocate_pen_matrix_set(int32_t m);

// Sets every heterozygous cell, in both orders, of person i to 0.
void zero_heterozygous_cells(pen_matrix_type& matrix, int32_t i);

// The flag scan of person i: zero_default(i) becomes false at the first positive penetrance (the
// reference, in the order (1,1), (1,2), ..., (2,1), ...); informative(i) becomes true at the first
// later positive value whose ratio to the reference differs from 1 by more than 1e-6.
void scan_penetrance_flags(pen_matrix_type& matrix, int32_t i);

// Builds the one matrix of locus affected_number from cfg.simple_penetrance (n x n for an
// affected person): affected persons (affected_designator, or all_affected) get the values, other
// persons with a phenotype text 1 - value, persons with a blank text 1; males at a locus whose
// chromosome type is neither "A" nor "Z" get 0 at heterozygous cells. error: 0, or non-zero after
// an out-of-memory message (also when the set exists already).
void set_simple_penetrances(int32_t& error);

// Reads the penetrance file (cfg.penetrance_file, unit 14) into sd.pen_matrix. A non-zero
// delete_flag deletes the file after a successful read. error: 0 on success and after the
// empty-file warning, 1 after an error message.
void read_penetrance_data(int32_t delete_flag, int32_t& error);

}  // namespace parlix::data_readers
