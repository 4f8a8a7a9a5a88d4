// The map file: the positions of the model loci, and the analysis points built from them
// (the model loci in map order, with POINTS_PER_INTERVAL points inside each interval between
// neighbouring model loci of one chromosome). docs/definition-files.md describes it.
#pragma once

#include <cstdint>

namespace parlix::input_data {

// Reads cfg.map_file: one line per marker, "name chromosome position [male female]", in the
// units of map_distance_units; lines that name no model locus are ignored. Needs model_locus.
// error = 1 (termination line, stop_program) when a model locus is missing or given twice, a
// position cannot be read or the units are no map distance. Neighbours of the list on one
// chromosome out of map order get a warning (the analyses take them in map order all the same).
void read_map_file(int32_t& error);

// Builds map_points, map_name, map_chrom_name, map_distance (Morgans), map_position (the map
// file's units), interval_specific_points, map_order and model_locus_point: from the map file
// when one was read, otherwise one point per model locus at distance 0 in the list's order.
// The points follow the map whatever the order of MODEL_LOCI: the chromosomes in the order of
// their first model locus in the list, the model loci of each by their sex-averaged positions
// (equal positions in the list's order), so that every analysis that walks from point to point
// meets neighbouring loci of the map. error is always 0.
void build_map_points(int32_t& error);

// The new map file (unit 62, opened and closed by the caller): when a map file was read, the line
// of every model locus as the map file gave it (name, chromosome and its one position, or the
// sex-averaged, male and female positions, in the map file's units, each written with the fewest digits that read
// back to the same value), so that the new file reads back to the same map. Without a map file,
// the binary SNPs analysed, each with its chromosome and base-pair position, after a comment line
// saying that they are read with MAP_DISTANCE_UNITS = BASES. Returns the format engine's status.
[[nodiscard]] int write_new_map_file();

}  // namespace parlix::input_data
