// The structure of the pedigrees: a parents-first order of each pedigree with the detection of
// cycles of descent, the reordering of a pedigree's records into that order with its MZ-twin
// chains, offspring and mate lists and meiosis counts, and the nuclear families and founder
// lists of all pedigrees.
//
// The pedigree reader calls loop for each pedigree in turn and, when it finds no cycle,
// permute_people for the same pedigree; after the last pedigree it calls
// construct_nuclear_families and then construct_founder_list. The routines communicate only
// through the shared person and pedigree arrays (sd) and the configuration (cfg).
#pragma once

#include <cstdint>

#include "host/core/farray.h"

namespace parlix::data_readers {

// Fills sd.perm_people(first..last) with a parents-first order of the pedigree whose persons
// are first..last (secondary co-twins included): founders (father 0) in increasing index, then
// every other primary member after both parents, then the secondary co-twins of the `sets` twin
// sets, whose primaries are primary_twin(1..sets), in the reverse of chain order (the first
// co-twin of the first set at position last).
// loop_person = 0 when such an order exists; otherwise the index of a person who can never be
// placed after his or her parents (on a cycle of descent or below one), and perm_people then
// holds the order as far as it got.
void loop(int32_t first, int32_t last, int32_t sets, const FArray<int32_t, 1>& primary_twin,
          int32_t& loop_person);

// Applies the order of loop to pedigree p (persons first..last, `secondary_cotwins`
// of them secondary co-twins), unless the run keeps the file order (binary SNP files, options 21
// and 25): the records move, the parents are renumbered, pedigree_finish drops by the number of
// secondary co-twins, which then stand at the end of the block, and the twin chains are rebuilt.
// Sets cfg.individuals_permuted (1 when the records were reordered). In both modes builds the
// offspring and mate lists of the members and the pedigree's maternal and paternal meiosis counts.
void permute_people(int32_t p, int32_t first, int32_t last, int32_t secondary_cotwins);

// Lists every mating pair with its children over all pedigrees: per pedigree the mothers from
// the highest index down, for one mother the fathers ascending. Sets cfg.nuclear_families,
// sd.family, sd.family_start, sd.family_finish and each pedigree's nuclear_families count. A
// pedigree without families has
// family_finish = family_start - 1.
void construct_nuclear_families();

// (Re)builds sd.founder_list: for every pedigree its persons without a mother, in increasing
// index over the whole block (secondary co-twins included), counted by its founder counts.
void construct_founder_list();

}  // namespace parlix::data_readers
