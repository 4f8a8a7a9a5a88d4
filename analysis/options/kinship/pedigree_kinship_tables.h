// The summary tables of the kinship option on pedigree data: the global kinships of model 1 and
// the local kinships of model 2, and the output file's list of the analysis points of the map.
// Each table releases the kinship vectors it has written.
#pragma once

#include <cstdint>
#include <span>

namespace parlix::relatedness_option {

// The global kinship table: the title, then per pedigree p with pair_count(p) above 0 a header,
// one row per pair (its members in order, each with every member up to itself) and the average
// inbreeding line (females only when `xlinked`); set 0 of each such pedigree is released.
// pair_count holds one entry per pedigree, pedigree 1 first.
void write_global_kinship_tables(std::span<const int64_t> pair_count, bool xlinked);

// The local kinship tables: the title, then for every analysis point k = 1..`points` and every
// pedigree with pair_count(p) above 0 a header, the rows of its pairs at point k and a line
// holding one blank; set k is released after its block and set 0 of every pedigree at the end.
void write_local_kinship_tables(std::span<const int64_t> pair_count, int32_t points);

// The closing messages of model 2 in the output file: where the local kinships are, and the
// number, marker name, chromosome and sex-averaged position (cM) of every analysis point.
void write_point_map_correspondence();

}  // namespace parlix::relatedness_option
