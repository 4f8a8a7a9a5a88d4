// The new SNP files that go with a new pedigree file in which the persons were written in a new
// order (sub-pedigrees, trimmed pedigrees): the persons numbered in sd.new_order get the slots of
// the new SNP data file in the order of their numbers.
#pragma once

#include <cstdint>

namespace parlix::input_data {

// Writes the new SNP definition file (unit 71: the two header lines and a line per SNP of the
// included range that is not excluded), the new SNP data file (unit 73) and, for data that mix
// phased and unphased genotypes, the new SNP phase file (unit 72), with slot k (1..new_order(0))
// holding the genotypes of the person written at position k: sd.new_order_person(k) when the
// writer of the pedigree file recorded it (a person written twice holds two positions), else the
// person i with new_order(i) = k. Read back with that pedigree file, every typed person of it
// finds its own genotypes. error = 0 on success; 1 when a position has no person, or its person
// no slot of the data in memory, or a unit is not open or a write fails. The caller closes the
// units.
void write_snp_data_with_new_order(int32_t& error);

}  // namespace parlix::input_data
