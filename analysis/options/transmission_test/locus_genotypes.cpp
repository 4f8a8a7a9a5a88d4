/*
 * Runs genotype elimination on one pedigree after another at a single model locus and copies each
 * person's resulting allele pair out before the shared working sets pass to the next pedigree.
 */
#include "options/transmission_test/locus_genotypes.h"

#include <array>

#include "host/core/constants.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"

namespace parlix::transmission_test_option {

void find_locus_genotypes(int32_t j, genotype_elimination::PedigreeLocusSets& sets, LocusGenotypes& out) {
  if (!out.typed_alleles.allocated()) out.typed_alleles.allocate(2, cfg.people);
  out.inconsistent_pedigrees.clear();
  const int32_t locus = cfg.model_locus(j);
  for (const PedigreeView view : all_pedigrees()) {
    const bool consistent = sets.eliminate(view, j);
    if (!consistent) out.inconsistent_pedigrees.push_back(view.pedigree);
    for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
      std::array<int32_t, 2> g{0, 0};
      // Both tests must hold before a pair is taken; otherwise the (0, 0) set above overwrites
      // whatever an earlier locus left in the reused array.
      if (consistent && sd.genotype(1, i, locus) >= 1) g = sets.first_genotype(i);
      out.typed_alleles(1, i) = g[0];
      out.typed_alleles(2, i) = g[1];
    }
  }
}

}  // namespace parlix::transmission_test_option
