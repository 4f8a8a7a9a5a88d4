// The genotypes of the new binary SNP data set of the conversion option, packed as the new SNP
// data file holds them (host/core/snp_packing.h): one slot per person whom the new pedigree file
// marks typed at the SNPs, in person order.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/farray.h"

namespace parlix::data_conversion {

struct PackedSnps {
  int32_t slots = 0;
  FArray<uint8_t, 2> bits;    // (byte, SNP)
  FArray<uint8_t, 2> phases;  // (byte, SNP), allocated for mixed data only
};

// Binary SNP data read: the new pedigree file keeps the typed marks of the pedigree file, so every
// person marked typed there (all_typed_at_snps, or the SNPs-typed designator at the SNPs-typed
// factor) needs a slot. When the person filters took the slots of some of them, returns true with
// `packed` holding every marked person's genotypes and the missing unphased code (phase bit 0) for
// those who lost their slot; fully phased data then become mixed (all_phased := 0), since a
// phased code cannot be missing. False when every marked person kept its slot: sd.snp_bit then
// serves as it is.
bool pad_slots_of_dropped_persons(PackedSnps& packed);

// Text genotypes: the loci of the definition file that are SNPs (codominant, one or two alleles;
// not a locus of declared phenotypes such as affection status), in definition order; empty when
// there is none.
std::vector<int32_t> text_snp_loci();

// Packs the genotypes of the persons typed at the SNPs (person order) at `loci`: a genotype with a
// missing allele or a declared phenotype is missing, an ordered genotype a|b is phased (first
// allele a); sets all_phased and all_unphased for what the data hold (mixed: both 0).
PackedSnps pack_text_genotypes(const std::vector<int32_t>& loci);

}  // namespace parlix::data_conversion
