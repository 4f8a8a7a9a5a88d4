// The covariance coefficients of the variance-component models: the pedigree-derived columns of
// `coefficient` (additive, dominance, X-linked) and, at every map point, the QTL column from the
// kinship-coefficient file (unit 31, checked against its map-position file on unit 32) or from
// the kinship estimates that the relatedness options leave in `kinship_coefficient`.
// docs/kinship-coefficient-files.md describes both file formats.
#pragma once

#include <cstdint>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/pedigree_view.h"

namespace parlix::data_readers {

// Called once per map point, in order, after the pedigree data are complete; `last` non-zero on
// the final call, which closes the kinship-coefficient file. At point 1 it opens and checks the
// file (unless unit 31 is already open) and builds `coefficient` (unless it exists): columns
// `additive_component` 2 x kinship, `dominance_component` delta-7, `qtl_component` 2 x kinship
// (the X-linked kinship when `x_linked_qtl_component` > 0), `x_linked_additive_component`
// X-linked kinship. At every point the QTL column of each pedigree the file lists is replaced by
// 2 x its conditional kinship coefficients (file numbers matched to persons by name), or by
// 2 x `kinship_coefficient`(p, point) where that holds a vector. Columns outside the columns of
// `coefficient` are never written. On any failure the message is written, error = 1 and
// sd.run_status.stop_program = 1, and the work done so far stays.
void read_coefficient_data(int32_t point, int32_t last, int32_t& error);

// Checks the map-position file: exactly map_points lines, line x labelled x, its male and female
// positions (centimorgans) within 1e-5 Morgans of map_distance(1, x) and (2, x), its marker
// name equal to map_name(x). On success unit 32 is closed; a failure writes its message and sets
// sd.run_status.stop_program = 1. `status` receives the status of the opening and of every read.
void check_positions(const FileName& file_name, int32_t& status);

// Gives every member of each MZ twin set of the pedigree the QTL coefficients of the set's
// primary, the member the file lists: each co-twin gets the primary's row, and a pair of members
// the primary's diagonal. A primary whose diagonal is not above 0 writes message TwinsWithoutDiagonal and sets
// error = 1.
void fill_twin_coefficients(const PedigreeView& pedigree, int32_t& error);

}  // namespace parlix::data_readers
