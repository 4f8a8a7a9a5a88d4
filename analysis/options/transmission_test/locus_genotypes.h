// The genotypes the transmission/disequilibrium test takes at one model locus: each pedigree's
// genotype sets found by genotype elimination at that locus alone, so that only the locus in work
// is held, and the pedigrees whose genotypes are inconsistent there.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/farray.h"
#include "model/genotype_elimination.h"

namespace parlix::transmission_test_option {

struct LocusGenotypes {
  // typed_alleles(1:2, person): the first ordered genotype genotype elimination left for the
  // person, or (0, 0) when the person has no single genotype at the locus (no phenotype, a
  // phenotype standing for several genotypes) or its pedigree is inconsistent there.
  FArray<int32_t, 2> typed_alleles;
  // The pedigrees in which some person is left without genotypes, in pedigree order; the test
  // leaves them out at this locus.
  std::vector<int32_t> inconsistent_pedigrees;
};

// Fills `out` for model locus j, pedigree by pedigree; `sets` is the caller's working storage.
void find_locus_genotypes(int32_t j, genotype_elimination::PedigreeLocusSets& sets, LocusGenotypes& out);

}  // namespace parlix::transmission_test_option
